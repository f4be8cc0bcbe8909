// The chat page of the service activity strip: one page per chat session the user takes part in,
// one shown at a time with its subject, participants, transcript and input line. It calls the
// chat service itself for sending, inviting, leaving, typing and subject changes, and hears of
// sessions, lines and statuses through the messages the strip passes on. User-interface thread
// only.
#pragma once

#include "CEButtonTips.h"
#include "CChatSession.h"
#include "NEB_CButton.h"
#include "NEB_CLineEdit.h"
#include "NEB_CListCtrl.h"
#include "afxwin.h"

#include <memory>
#include <vector>

class CCEChatWnd : public CWnd {
public:
  static constexpr int kMaxUsers = 1000;
  static constexpr unsigned int kLocalUser = 0xFFFFFFFF;
  static constexpr unsigned int kNoUser = 0xFFFFFFFE;

  CCEChatWnd();
  ~CCEChatWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Shows or hides the page; a shown page with a session raises the input panel.
  void showPane(bool show);

  // For tests: the sessions, the page shown and the controls.
  int sessionCount() const { return int(m_sessions.size()); }
  CChatSession &session(int index) { return *m_sessions[size_t(index)]; }
  int currentIndex() const { return m_nCurrent; }
  NEB_CLineEdit &input() { return m_input; }
  NEB_CButton &sendButton() { return m_btnSend; }
  NEB_CButton &inviteButton() { return m_btnInvite; }
  NEB_CListCtrl &userList() { return m_userList; }
  const CString &title() const { return m_strTitle; }
  bool isTyping() const { return m_nTypingTimer != 0; }

  // -- the pane's operations (CCEChatWnd_Lines.cpp, CCEChatWnd_Pages.cpp)
  void setUserStatus(int index, unsigned int hUser, LUM_CHS_EChatUserStatuses status);
  void applySubject(int index, unsigned int hUser, const CString &subject);
  void addUserLine(int index, unsigned int hUser, const CString &markedUpText);
  void addStatusLine(int index, const CString &markedUpText);
  void selectSession(int index);
  void removeSession(int index);
  void stopTyping();
  BOOL isSendable();
  // link: the address the view reports; shown: the link's text, which is what opens.
  void openLink(const CChatSession &session, const CString &link, const CString &shown);

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  enum ControlId : UINT {
    kUserListId = 1000,
    kInputId = 1002,
    kNoSessionsId = 1005,
    kSendId = 1014,
    kInviteId = 1015,
    kExitId = 1016,
    kPreviousId = 1059,
    kNextId = 1060,
    kSaveMenuId = 1176,
    kOperationsId = 1282,
    kTranscriptId = 2000,
    kSaveTranscriptCommand = 1177,
    kAuthenticateCommand = 10055,
    kSetSubjectCommand = 10102
  };
  static constexpr int kOperationsMenu = 6, kSaveMenu = 5;

  // -- the window (CCEChatWnd.cpp)
  static CString loadText(UINT id);
  void createControls();
  void layout();
  void updateTitle();
  void updateButtons();
  void updateActiveState();
  void sendToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void postToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void raisePanel(bool up);

  // -- the service's news (CCEChatWnd_Lines.cpp)
  bool handleAppMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void onNewSession(unsigned int hSession, const CDWordArray *users);
  void onInvalidUser(unsigned int hSession, unsigned int hUser);
  void onUserStatus(unsigned int hSession, unsigned int hUser, LUM_CHS_EChatUserStatuses status);
  void onMessage(unsigned int hSession, unsigned int hUser, const CString &text);
  void onImage(unsigned int hSession, unsigned int hUser, const CString &path, const CString &text);
  void onStatusMessage(unsigned int hSession, unsigned int hUser, const CString &text);
  void onDisplayNameChange(unsigned int hUser, const CString &name);
  void onUserInfoChange(unsigned int hUser, UINT mask);
  void appendLine(CChatSession &session, const CString &line, bool toEnd);
  int findSession(unsigned int hSession) const;
  CChatSession *sessionOf(unsigned int hSession, unsigned int hUser);
  CString displayName(unsigned int hUser) const;

  // -- the user's commands (CCEChatWnd_Pages.cpp)
  void onSend();
  void onInputChange();
  void onInvite();
  void onExit();
  void onSetSubject();
  void onShutdown();
  void popupFrom(CWnd &button, int submenu, UINT alignment);
  void onUserHold(POINT screen);
  void onAuthenticate();

  // -- the transcript saved (CCEChatWnd_Save.cpp)
  static CString transcriptFolder();
  static CString proposedTranscriptName(const CString &folder);
  void saveTranscript();
  bool writeTranscript(CChatSession &session, const CString &path);
  void fillUserList();
  void setListItem(const CChatUser &user);
  void removeListItem(unsigned int hUser);

  std::vector<std::unique_ptr<CChatSession>> m_sessions;
  int m_nCurrent = -1;
  LUM_CHS_IService *m_pCHS = nullptr; // the frame's
  UINT_PTR m_nTypingTimer = 0;
  bool m_bSettingInput = false;
  bool m_bActivePosted = false;
  unsigned int m_hAuthenticateUser = kNoUser;
  CString m_strTitle;
  CString m_strCounter;
  RECT m_rcTitle{};
  RECT m_rcTranscript{};

  NEB_CListCtrl m_userList;
  NEB_CButton m_btnInvite;
  NEB_CButton m_btnExit;
  CEButtonTips m_tips;
  NEB_CLineEdit m_input;
  NEB_CButton m_btnSend;
  NEB_CButton m_btnOperations;
  NEB_CButton m_btnPrevious;
  NEB_CButton m_btnNext;
  NEB_CButton m_btnSave;
  CStatic m_noSessions;
};
