// The chat page's news from the service: new sessions, participants' statuses, lines, pictures,
// subjects and name changes, each written into its session's transcript.
#include "CCEChatWnd.h"

#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CEChatText.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "CEResource.h"

namespace {

const UINT kNameChangeBit = 0x1000;

CString loadedText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A peer's name or subject as it goes into a line of markup: control characters (line breaks
// among them) become blanks and every '^' is doubled, so that it shows as one run of text.
CString escapedText(const CString &text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    const TCHAR c = text[i];
    out += c < 0x20 || c == 0x7F ? TCHAR(' ') : c;
    if (c == TEXT('^')) out += TEXT('^');
  }
  return out;
}

CString recordText(const CERecordText &text) { return text.isNull() ? CString() : CString(text.get()); }

CString chatLine(UINT id, const CString &first) {
  CString line;
  line.Format(loadedText(id), static_cast<LPCTSTR>(first));
  return line;
}

} // namespace

bool CCEChatWnd::handleAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NEWCHATSESSION) {
    onNewSession(unsigned(wParam), reinterpret_cast<const CDWordArray *>(lParam));
  } else if (message == WM_NEWCHATSUBJECT) {
    const int index = findSession(unsigned(wParam));
    if (index >= 0 && lParam != 0) applySubject(index, kNoUser, *reinterpret_cast<const CString *>(lParam));
  } else if (message == WM_NEWCHATINVALIDUSERS) {
    onInvalidUser(unsigned(wParam), unsigned(lParam));
  } else if (message == WM_NEWCHATUSERLINE) {
    const auto *line = reinterpret_cast<const CEChatLineRecord *>(lParam);
    if (line != nullptr && sessionOf(unsigned(wParam), line->hSender) != nullptr)
      addUserLine(findSession(unsigned(wParam)), line->hSender, CEChatText::markup(line->line));
  } else if (message == WM_CHS_USERSTATUS) {
    std::unique_ptr<CEChsUserStatusRecord> record(reinterpret_cast<CEChsUserStatusRecord *>(wParam));
    if (record) onUserStatus(record->hSession, record->hUser, record->eStatus);
  } else if (message == WM_CHS_MESSAGEARRIVED || message == WM_CHS_STATUSMESSAGE ||
             message == WM_CHS_SUBJECTUPDATE) {
    std::unique_ptr<CEChsTextRecord> record(reinterpret_cast<CEChsTextRecord *>(wParam));
    if (!record) return true;
    const CString text = recordText(record->text);
    if (message == WM_CHS_MESSAGEARRIVED) onMessage(record->hSession, record->hUser, text);
    else if (message == WM_CHS_STATUSMESSAGE && !record->text.isNull()) onStatusMessage(record->hSession, record->hUser, text);
    else if (message == WM_CHS_SUBJECTUPDATE) {
      const int index = findSession(record->hSession);
      if (index >= 0) applySubject(index, record->hUser, text);
    }
  } else if (message == WM_CHS_IMAGEARRIVED) {
    std::unique_ptr<CEChsImageRecord> record(reinterpret_cast<CEChsImageRecord *>(wParam));
    if (record)
      onImage(record->hSession, record->hUser, recordText(record->pwszImageFile),
              recordText(record->pwszMessageText));
  } else if (message == WM_CHS_INVITATION) {
    delete reinterpret_cast<CEChsInvitationRecord *>(wParam);
  } else if (message == WM_DISPLAYNAMECHANGE) {
    if (lParam != 0) onDisplayNameChange(unsigned(wParam), *reinterpret_cast<const CString *>(lParam));
  } else if (message == WM_USER_INFOCHANGE) {
    onUserInfoChange(unsigned(wParam), UINT(lParam));
  } else if (message == WM_COMPTR_NOTIFY) {
    if (wParam == 4) m_pCHS = reinterpret_cast<LUM_CHS_IService *>(lParam);
  } else if (message == WM_APP_SHUTDOWN) {
    onShutdown();
  } else {
    return false;
  }
  return true;
}

int CCEChatWnd::findSession(unsigned int hSession) const {
  for (size_t i = 0; i < m_sessions.size(); ++i)
    if (m_sessions[i]->m_hSession == hSession) return int(i);
  return -1;
}

// The session of that handle when the user takes part in it.
CChatSession *CCEChatWnd::sessionOf(unsigned int hSession, unsigned int hUser) {
  const int index = findSession(hSession);
  if (index < 0) return nullptr;
  CChatSession &session = *m_sessions[size_t(index)];
  return session.findUser(hUser) != nullptr ? &session : nullptr;
}

CString CCEChatWnd::displayName(unsigned int hUser) const {
  return CCEUserDirectory::instance().getDisplayName(hUser);
}

void CCEChatWnd::onNewSession(unsigned int hSession, const CDWordArray *users) {
  if (findSession(hSession) >= 0) return;
  auto session = std::make_unique<CChatSession>(hSession);
  session->m_transcript.Create(0, WS_CHILD | WS_BORDER | WS_VSCROLL | NEB_ES_FOLLOWEND, RECT{0, 0, 0, 0}, this,
                               kTranscriptId);
  session->m_transcript.SendMessage(WM_SETFONT, WPARAM(CCEUIContext::instance().m_hFontText), FALSE);
  m_sessions.push_back(std::move(session));
  CChatSession &added = *m_sessions.back();
  const int count = users ? int(users->GetSize()) : 0;
  for (int i = 0; i < count && i < kMaxUsers; ++i)
    added.addUser(users->GetAt(i), displayName(users->GetAt(i)));
  addStatusLine(int(m_sessions.size()) - 1, loadedText(IDS_CE_CHAT_JOINING));
  selectSession(int(m_sessions.size()) - 1);
  if (count > kMaxUsers) postToParent(WM_ALERT_MAXIMUMCOUNT, 9, 0);
  updateButtons();
  updateActiveState();
}

void CCEChatWnd::onInvalidUser(unsigned int hSession, unsigned int hUser) {
  const int index = findSession(hSession);
  if (index < 0) return;
  LUM_MMS_TUserInfo info{};
  const bool known = CCEUserDirectory::instance().getUserInfo(hUser, &info);
  const LUM_MMS_EUserStatus status = known ? info.eStatus : LUM_MMS_EUserStatus_OFFLINE;
  UINT line = IDS_CE_CHAT_NOT_ADDED;
  if (status == LUM_MMS_EUserStatus_DND) line = IDS_CE_CHAT_USER_DND;
  else if (status == LUM_MMS_EUserStatus_OFFLINE) line = IDS_CE_CHAT_USER_OFFLINE;
  else if (status == LUM_MMS_EUserStatus_AWAY) line = IDS_CE_CHAT_USER_AWAY;
  addStatusLine(index, chatLine(line, escapedText(displayName(hUser))));
}

void CCEChatWnd::onUserStatus(unsigned int hSession, unsigned int hUser, LUM_CHS_EChatUserStatuses status) {
  const int index = findSession(hSession);
  if (index >= 0) setUserStatus(index, hUser, status);
}

void CCEChatWnd::setUserStatus(int index, unsigned int hUser, LUM_CHS_EChatUserStatuses status) {
  CChatSession &session = *m_sessions[size_t(index)];
  CChatUser &user = session.addUser(hUser, displayName(hUser));
  user.m_eStatus = status;
  const bool leaving = status == LUM_CHS_EChatUserStatuses_DENIED || status == LUM_CHS_EChatUserStatuses_TIMED_OUT ||
                       status == LUM_CHS_EChatUserStatuses_EXITED;
  if (index == m_nCurrent) {
    if (leaving) removeListItem(hUser);
    else setListItem(user);
  }
  UINT line = 0;
  switch (status) {
  case LUM_CHS_EChatUserStatuses_PENDING: line = IDS_CE_CHAT_AWAITING; break;
  case LUM_CHS_EChatUserStatuses_ACCEPTED: line = IDS_CE_CHAT_JOINED; break;
  case LUM_CHS_EChatUserStatuses_DENIED: line = IDS_CE_CHAT_DENIED; break;
  case LUM_CHS_EChatUserStatuses_TIMED_OUT: line = IDS_CE_CHAT_TIMED_OUT; break;
  case LUM_CHS_EChatUserStatuses_EXITED: line = IDS_CE_CHAT_LEFT; break;
  default: break;
  }
  if (line != 0) addStatusLine(index, chatLine(line, escapedText(user.m_strName)));
  if (leaving) session.removeUser(hUser);
  updateButtons();
  updateActiveState();
}

void CCEChatWnd::onMessage(unsigned int hSession, unsigned int hUser, const CString &text) {
  if (sessionOf(hSession, hUser) == nullptr) return;
  addUserLine(findSession(hSession), hUser, CEChatText::markup(CEChatText::plainText(text)));
}

// The picture is kept whoever sent it; the line with its link only for a participant.
void CCEChatWnd::onImage(unsigned int hSession, unsigned int hUser, const CString &path, const CString &text) {
  const int index = findSession(hSession);
  if (index < 0) return;
  CChatSession &session = *m_sessions[size_t(index)];
  const INT_PTR number = session.m_images.Add(path) + 1;
  if (session.findUser(hUser) == nullptr) return;
  CString line = CEChatText::markup(CEChatText::plainText(text));
  if (!line.IsEmpty()) line += TEXT(" ");
  CString link;
  link.Format(loadedText(IDS_CE_CHAT_IMAGE), int(number));
  addUserLine(index, hUser, line + TEXT("^h") + link + TEXT("^h"));
}

void CCEChatWnd::onStatusMessage(unsigned int hSession, unsigned int hUser, const CString &text) {
  if (sessionOf(hSession, hUser) == nullptr) return;
  addStatusLine(findSession(hSession),
                TEXT("^i* ") + CEChatText::markup(CEChatText::plainText(text)) + TEXT(" *^i"));
}

// The subject is a peer's text too: escaped whole, it can only show as text.
void CCEChatWnd::applySubject(int index, unsigned int hUser, const CString &subject) {
  CChatSession &session = *m_sessions[size_t(index)];
  if (subject == session.m_strSubject) return;
  if (hUser != kNoUser) {
    const CString name = escapedText(displayName(hUser));
    CString line;
    if (subject.IsEmpty()) {
      line = chatLine(IDS_CE_CHAT_SUBJECT_REMOVED, name);
    } else {
      const CString shown = escapedText(subject);
      line.Format(loadedText(IDS_CE_CHAT_SUBJECT_CHANGED), static_cast<LPCTSTR>(name), static_cast<LPCTSTR>(shown));
    }
    addStatusLine(index, line);
  }
  session.m_strSubject = subject;
  if (index == m_nCurrent) updateTitle();
}

void CCEChatWnd::onDisplayNameChange(unsigned int hUser, const CString &name) {
  for (size_t i = 0; i < m_sessions.size(); ++i) {
    CChatUser *user = m_sessions[i]->findUser(hUser);
    if (user == nullptr) continue;
    CString line;
    line.Format(loadedText(IDS_CE_CHAT_RENAMED), static_cast<LPCTSTR>(escapedText(user->m_strName)),
                static_cast<LPCTSTR>(escapedText(name)));
    addStatusLine(int(i), line);
    user->m_strName = name;
    if (int(i) == m_nCurrent) setListItem(*user);
  }
}

void CCEChatWnd::onUserInfoChange(unsigned int hUser, UINT mask) {
  if (!(mask & kNameChangeBit) || m_nCurrent < 0) return;
  if (const CChatUser *user = m_sessions[size_t(m_nCurrent)]->findUser(hUser)) setListItem(*user);
}

void CCEChatWnd::addUserLine(int index, unsigned int hUser, const CString &markedUpText) {
  CChatSession &session = *m_sessions[size_t(index)];
  const CString name = escapedText(hUser == kLocalUser ? displayName(kLocalUser) : displayName(hUser));
  CString line = TEXT("^b") + name + TEXT(":^b ");
  if (hUser != kLocalUser && CCEUserDirectory::instance().needsAuthentication(hUser))
    line += TEXT("^R^i^b") + loadedText(IDS_CE_CHAT_UNAUTHENTICATED) + TEXT("^b ") + markedUpText + TEXT("^i^R");
  else
    line += markedUpText;
  appendLine(session, line, hUser == kLocalUser);
}

void CCEChatWnd::addStatusLine(int index, const CString &markedUpText) {
  appendLine(*m_sessions[size_t(index)], TEXT("^G") + markedUpText + TEXT("^G "), false);
}

// Only the new line is laid out and painted: a long chat costs no more per line than a short one.
void CCEChatWnd::appendLine(CChatSession &session, const CString &line, bool toEnd) {
  const CString ended = line + TEXT("\n");
  session.m_strTranscript += ended;
  if (session.m_transcript.GetSafeHwnd()) session.m_transcript.appendText(ended, toEnd);
}
