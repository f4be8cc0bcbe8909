// A chat tool for tests: it counts the sessions it makes, the sessions deleted, its removals and
// its release; each session's window records the commands the chat window routes to it and takes
// those of its own menu.
#pragma once

#include "CfrmChat.h"
#include "NEB_ITool.h"
#include "NEB_IToolSession.h"

#include <vector>

namespace chattest {

// Lets a test watch how a chat tool is used, through one shared log. The test owns the ToolLog and
// passes it by reference to TestTool, which hands it to the sessions it creates, and they to their
// windows, so the log must outlive them all. createSession() notes the initiator flag and returns
// a new session whose menu holds one item with the first command's id.
struct ToolLog {
  int created = 0;
  int deleted = 0;
  int removed = 0;
  int released = 0;
  std::vector<bool> initiators;
  std::vector<UINT> commands;
};

class ToolWindow : public CWnd {
public:
  ToolWindow(ToolLog &log, UINT firstCommand) : m_log(log), m_uFirstCommand(firstCommand) {}
  BOOL OnCmdMsg(UINT id, int code, void *, void *handlerInfo) override {
    // With a first command of 100, the ids 100 to 109 are its own and give TRUE; 110 gives FALSE,
    // so that routing can go on elsewhere.
    const bool own = code == int(CN_COMMAND) && id >= m_uFirstCommand && id < m_uFirstCommand + 10;
    // Ids outside the own range are recorded too. A non-null handlerInfo just asks for the
    // handler, so it is answered without being logged as a command.
    if (code == int(CN_COMMAND) && handlerInfo == nullptr)
      m_log.commands.push_back(id);
    return own ? TRUE : FALSE;
  }

private:
  ToolLog &m_log;
  UINT m_uFirstCommand;
};

class ToolSession : public NEB_IToolSession {
public:
  ToolSession(ToolLog &log, unsigned session, UINT firstCommand, const CString &menuItem)
      : m_log(log), m_window(log, firstCommand), m_uSession(session) {
    ++m_log.created;
    m_menu.CreatePopupMenu();
    m_menu.AppendMenu(MF_STRING, firstCommand, menuItem);
  }
  ~ToolSession() override {
    ++m_log.deleted;
    if (m_window.GetSafeHwnd() != nullptr)
      m_window.DestroyWindow();
  }
  BOOL createWindow(CWnd *parent, UINT id) override {
    return m_window.Create(TEXT("STATIC"), TEXT(""), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent, id);
  }
  CWnd *getWindow() override { return &m_window; }
  CMenu *getMenu() override { return &m_menu; }
  unsigned getSessionHandle() override { return m_uSession; }

private:
  ToolLog &m_log;
  ToolWindow m_window;
  CMenu m_menu;
  unsigned m_uSession;
};

// Its sessions' own commands are firstCommand to firstCommand + 9.
class TestTool final : public NEB_ITool {
public:
  TestTool(int id, const CString &name, const CString &menuText, UINT firstCommand, ToolLog &log)
      : m_nId(id), m_strName(name), m_strMenuText(menuText), m_uFirstCommand(firstCommand), m_log(log) {}
  // The tool deletes itself, so it has to be made with new and must not be touched after this
  // call.
  void release() override {
    ++m_log.released;
    delete this;
  }
  CString getName() override { return m_strName; }
  CString getMenuText() override { return m_strMenuText; }
  int getId() override { return m_nId; }
  NEB_IToolSession *createSession(CfrmChat *host, bool initiator) override {
    m_log.initiators.push_back(initiator);
    return new ToolSession(m_log, host->getSessionHandle(), m_uFirstCommand, "Test &Action");
  }
  // Counts the call and leaves the session alive; the deleted count rises in the session's
  // destructor.
  void removeSessions(NEB_IToolSession *) override { ++m_log.removed; }

private:
  int m_nId;
  CString m_strName, m_strMenuText;
  UINT m_uFirstCommand;
  ToolLog &m_log;
};

} // namespace chattest
