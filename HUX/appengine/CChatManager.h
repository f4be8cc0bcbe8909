// Keeps one chat window per chat session handle, so that the engine routes each chat event
// to its session's window. The windows are not owned: a window closes itself and the engine
// then removes its entry. User-interface thread only.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

#include "CUserInfo.h"
#include "LUM_CHS_IService.h"

class CAppEngine;
class CUIScheme;
class CfrmChat;

class CChatManager {
public:
  CChatManager(CUIScheme *scheme, CAppEngine *engine, const CString *documents);
  virtual ~CChatManager() = default;

  HWND openChatWindow(const CString &myName, UINT session, const CString &sessionText, int x, int y, int width,
                      int height, int maximized, int splitter);
  HWND startChatWindow(const CString &myName, UINT session, const CString &sessionText, int x, int y, int width,
                       int height, int maximized, int splitter, int tools, const CUserInfoList &invited,
                       const CUserInfoList &dnd, const CUserInfoList &away, const CUserInfoList &overLimit);
  BOOL removeChatWindow(UINT session);
  int onChatMessage(UINT session, UINT sender, const CString &text, BYTE status);
  int onChatImage(UINT session, UINT sender, const CString &text, const CString &imagePath);
  int onChatUserStatus(UINT session, const CUserInfo &user, LUM_CHS_EChatUserStatuses status);
  int onChatToolAdded(UINT session, int tool);
  int onChatSubjectChanged(UINT session, UINT user, const CString &subject);
  void forEachWindow();
  CfrmChat *getWindow(UINT session) const;
  void setWindow(UINT session, CfrmChat *window) { m_windows.SetAt(session, window); }

private:
  CfrmChat *construct(const CString &myName, UINT session, const CString &sessionText);
  HWND place(CfrmChat *window, int x, int y, int width, int height, int maximized, int splitter);

  CMap<UINT, UINT, CfrmChat *, CfrmChat *> m_windows;
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  const CString *m_pDocuments;
};
