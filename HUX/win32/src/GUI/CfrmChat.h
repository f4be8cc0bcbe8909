// The chat window of one chat session.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"
#include "LUM_CHS_IService.h"

class CAppEngine;
class CUIScheme;

class CfrmChat : public CWnd {
public:
  // Shared by the whole class as a compile-time constant, so it can be used without a chat window
  // at hand.
  static constexpr int MAX_PARTICIPANTS = 1000;

  CfrmChat(const CString &myName, UINT session, const CString &sessionText, CUIScheme *scheme,
           const CString *documents);
  // The engine arrives here and not through the constructor, so m_pEngine is still null on a newly
  // constructed object; code that runs before this call must not rely on it.
  virtual BOOL create(CAppEngine *engine);
  virtual void addParticipant(const CUserInfo &user);
  virtual void showNotInvitedDnd(const CUserInfo &user);
  virtual void showNotInvitedAway(const CUserInfo &user);
  virtual void showMaxUsersReached(const CUserInfo &user);
  virtual void onMessage(const CString &text, UINT sender);
  virtual void onImage(const CString &imagePath, const CString &text, UINT sender);
  virtual void onMessageText(const CString &text, UINT value);
  virtual void onUserStatus(const CUserInfo &user, LUM_CHS_EChatUserStatuses status);
  virtual void onToolAdded(int tool);
  virtual void onSubjectChanged(UINT user, const CString &subject);
  virtual void setPlacement(int x, int y, int width, int height, int maximized, int splitter);
  virtual void onUserUpdate();
  virtual void sendImage(const CString &path);
  virtual void showTools(int shown);
  UINT getSession() const { return m_uSession; }

protected:
  // MFC calls this last, after the window has been destroyed and its handle detached, so code here
  // can no longer use the window.
  void PostNcDestroy() override;

private:
  CString m_strMyName;
  UINT m_uSession;
  CString m_strSessionText;
  CAppEngine *m_pEngine = nullptr;
};
