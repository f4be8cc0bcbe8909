// One tool's session inside one chat window, which owns it: its window fills the tool's tab,
// its menu joins the chat window's menu bar while the tab is current, and the commands the chat
// window does not handle go to its window. User-interface thread only.
#pragma once

#include <afxwin.h>

class NEB_IToolSession {
public:
  // Destroys the whole session and its window.
  virtual ~NEB_IToolSession() = default;
  // Creates the session's window as a visible child of parent with that control id.
  virtual BOOL createWindow(CWnd *parent, UINT id) = 0;
  // The window the chat window moves, shows, hides and routes commands to.
  virtual CWnd *getWindow() = 0;
  // The session's popup menu; it stays the session's while the chat window shows it.
  virtual CMenu *getMenu() = 0;
  // The handle of the chat session the session belongs to.
  virtual unsigned getSessionHandle() = 0;
};
