/*
 * Turns the chat service's callbacks into heap records and posts them to the engine window, so
 * that a callback returns quickly and the event is handled later. Each handler allocates a record,
 * copies the arguments, narrows the wide strings and hands the pointer to postRecord with its
 * message id. Text and status messages share one path and differ in a flag.
 */
#include "CCHSEvents.h"

#include "GSI_Text.h"

#include <new>

// The ids are obtained by name, so the receiving side must use exactly the same strings or the
// events pass it by.
CCHSEvents::CCHSEvents()
    : m_uInvite(registered("WM_CHS_INVITE")), m_uUserStatus(registered("WM_CHS_USERSTATUS")),
      m_uMessage(registered("WM_CHS_MESSAGE")), m_uImage(registered("WM_CHS_IMAGE")),
      m_uToolAdded(registered("WM_CHS_TOOL_ADDED")), m_uSubjectUpdate(registered("WM_CHS_SUBJECT_UPDATE")) {}

STDMETHODIMP CCHSEvents::onChatInvitation(unsigned int hSession, unsigned int hSender, LPWSTR pwszSubject,
                                          unsigned int nSecTimeout, char bMultiParticipants) {
  auto *record = new (std::nothrow) CChatInviteRecord;
  // Without memory for the record the event is dropped and the service still gets S_OK. The
  // nothrow form keeps a failed allocation of the record from throwing across the COM call.
  if (record == nullptr)
    return S_OK;
  record->m_hSession = hSession;
  record->m_hSender = hSender;
  // Copied now, because a COM caller's string is valid just for the duration of the call, while
  // the record is read after it.
  record->m_strSubject = GSI_narrow(pwszSubject);
  record->m_nSecTimeout = nSecTimeout;
  // The cast prevents sign extension where char is signed: a byte of 0xFF becomes 255 and not -1.
  record->m_bMultiParticipants = static_cast<unsigned char>(bMultiParticipants);
  // Posting comes last, as the receiver may take the record at once; do not touch it afterwards.
  postRecord(m_uInvite, record);
  return S_OK;
}

STDMETHODIMP CCHSEvents::onChatUserStatus(unsigned int hSession, unsigned int hUser, LUM_CHS_EChatUserStatuses eStatus) {
  auto *record = new (std::nothrow) CChatUserStatusRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSession = hSession;
  record->m_hUser = hUser;
  record->m_eStatus = eStatus;
  postRecord(m_uUserStatus, record);
  return S_OK;
}

STDMETHODIMP CCHSEvents::message(unsigned int hSession, unsigned int hUser, LPWSTR text, BYTE isStatus) {
  auto *record = new (std::nothrow) CChatMessageRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSession = hSession;
  record->m_hUser = hUser;
  record->m_strText = GSI_narrow(text);
  record->m_isStatusMessage = isStatus;
  postRecord(m_uMessage, record);
  return S_OK;
}

STDMETHODIMP CCHSEvents::onMessageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszMessageText) {
  return message(hSession, hUser, pwszMessageText, 0);
}

STDMETHODIMP CCHSEvents::onStatusMsgArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszStatusMsg) {
  return message(hSession, hUser, pwszStatusMsg, 1);
}

STDMETHODIMP CCHSEvents::onImageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszImageFile,
                                        LPWSTR pwszMessageText) {
  auto *record = new (std::nothrow) CChatImageRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSession = hSession;
  record->m_hUser = hUser;
  record->m_strImageFile = GSI_narrow(pwszImageFile);
  record->m_strText = GSI_narrow(pwszMessageText);
  postRecord(m_uImage, record);
  return S_OK;
}

// The peer argument is unnamed because the record carries just the session and the tool.
STDMETHODIMP CCHSEvents::onToolAdded(unsigned int hSession, unsigned int, _LUM_CHS_EToolIds eToolId) {
  auto *record = new (std::nothrow) CChatToolRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSession = hSession;
  record->m_eToolId = eToolId;
  postRecord(m_uToolAdded, record);
  return S_OK;
}

STDMETHODIMP CCHSEvents::onSubjectUpdate(unsigned int hSession, unsigned int hUser, LPWSTR pwszSubject) {
  auto *record = new (std::nothrow) CChatSubjectRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSession = hSession;
  record->m_hUser = hUser;
  record->m_strSubject = GSI_narrow(pwszSubject);
  postRecord(m_uSubjectUpdate, record);
  return S_OK;
}
