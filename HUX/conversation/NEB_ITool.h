// A tool that the participants of a chat share (the whiteboard): one object per tool and
// process, kept by the tool registry. The chat window drives it without knowing it: it names
// the tool's tab and menu and makes one session per chat window. User-interface thread only.
#pragma once

#include <afxwin.h>

class CfrmChat;
class NEB_IToolSession;

class NEB_ITool {
public:
  // Destroys the tool; the registry calls it once, when it lets go of the tool.
  virtual void release() = 0;
  // The text of the tool's tab in the chat window.
  virtual CString getName() = 0;
  // The text, with its "&" mnemonic, of the tool's menu items and of its popup in the menu bar.
  virtual CString getMenuText() = 0;
  // The chat service's tool id (a _LUM_CHS_EToolIds value), carried between peers.
  virtual int getId() = 0;
  // A new session of the tool for that chat window, owned by the window; initiator is true when
  // the local user opened the tool, false when a peer did.
  virtual NEB_IToolSession *createSession(CfrmChat *host, bool initiator) = 0;
  // Forgets every session held under that session's chat session handle; deletes none.
  virtual void removeSessions(NEB_IToolSession *session) = 0;

protected:
  ~NEB_ITool() = default;
};
