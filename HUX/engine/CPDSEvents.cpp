/*
 * Forwards calendar callbacks to the engine window. Results that are one or two plain numbers go
 * out through post, and the rest is copied into heap records for postRecord. Meeting requests and
 * their replies share postMeeting, which fills one record type for both. If a record cannot be
 * allocated, the event is dropped and the service still gets S_OK.
 */
#include "CPDSEvents.h"

#include "GSI_Trace.h"

#include <cstring>
#include <new>

namespace {
// Class name passed to the GSI_trace calls below.
const char kClass[] = "CPDSEvents";
} // namespace

CPDSEvents::CPDSEvents()
    : m_uStartResult(registered("WM_PDS_START_RESULT")), m_uQueryReply(registered("WM_PDS_QUERY_REPLY")),
      m_uRequestFailed(registered("WM_PDS_REQUEST_FAILED")), m_uMeetingRequest(registered("WM_PDS_MEETING_REQUEST")),
      m_uMeetingReply(registered("WM_PDS_MEETING_REPLY")), m_uVCardTransfer(registered("WM_PDS_VCARD_TRANSFER")) {}

STDMETHODIMP CPDSEvents::onStartSessionResult(NEB_PDS_EStartSessionResult eResult) {
  GSI_trace(GSI_TRACE_CALENDAR, kClass, "onStartSessionResult", "onStartSessionResult() Called");
  post(m_uStartResult, WPARAM(eResult), 0);
  return S_OK;
}

STDMETHODIMP CPDSEvents::onQueryReply(unsigned int hPeer, int nAppts, NEB_PDS_TAppInfo *pAppts) {
  GSI_trace(GSI_TRACE_CALENDAR, kClass, "onQueryReply", "onQueryReply() Called");
  auto *record = new (std::nothrow) CPDSQueryReplyRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hPeer = hPeer;
  // The count is stored as given, even when pAppts is null and the list stays empty. Code that
  // walks the appointments should follow the list, not this number.
  record->m_nAppts = nAppts;
  // Each appointment is copied by value, because the array belongs to the caller.
  for (int i = 0; pAppts != nullptr && i < nAppts; ++i) {
    CPDSAppInfo appointment;
    appointment.m_starts = pAppts[i].starts;
    appointment.m_ends = pAppts[i].ends;
    appointment.m_eStatus = pAppts[i].status;
    record->m_appointments.AddTail(appointment);
  }
  postRecord(m_uQueryReply, record);
  return S_OK;
}

STDMETHODIMP CPDSEvents::onRequestFailed(unsigned int hPeer, NEB_PDS_ERequestFailedReason eReason) {
  GSI_trace(GSI_TRACE_CALENDAR, kClass, "onRequestFailed", "onRequestFailed() Called");
  // WPARAM holds the peer and LPARAM the reason, so no record is needed.
  post(m_uRequestFailed, hPeer, LPARAM(eReason));
  return S_OK;
}

// Common path for a request and its reply. The third argument is an application id for the first
// and the reply code for the second, both kept in m_hAppIDOrReply; the message id decides how to
// read it.
void CPDSEvents::postMeeting(UINT message, unsigned int hPeer, UINT appIdOrReply,
                             const NEB_PDS_TMeetingRequest *request) {
  auto *record = new (std::nothrow) CPDSMeetingRecord;
  if (record == nullptr)
    return;
  record->m_hPeer = hPeer;
  record->m_hAppIDOrReply = appIdOrReply;
  // Copies raw bytes, as many as the record's own field holds, so m_request must keep the same
  // layout and size as NEB_PDS_TMeetingRequest. With a null request the field stays as constructed
  // and the message is still posted.
  if (request != nullptr)
    std::memcpy(static_cast<void *>(&record->m_request), request, sizeof(record->m_request));
  postRecord(message, record);
}

STDMETHODIMP CPDSEvents::onMeetingRequest(unsigned int hPeer, NEB_PDS_TMeetingRequest *pRequest, unsigned int hAppID) {
  GSI_trace(GSI_TRACE_CALENDAR, kClass, "onMeetingRequest", "onMeetingRequest() Called");
  postMeeting(m_uMeetingRequest, hPeer, hAppID, pRequest);
  return S_OK;
}

STDMETHODIMP CPDSEvents::onMeetingRequestReply(unsigned int hPeer, NEB_PDS_EMeetingRequestReply eReply,
                                               NEB_PDS_TMeetingRequest *pRequest) {
  // The reply is cast to UINT to fit the field it shares with the application id.
  postMeeting(m_uMeetingReply, hPeer, UINT(eReply), pRequest);
  return S_OK;
}

// A temporary file name that does not fit the record is not cut (a cut name would name another
// file): the record then carries an empty name, as for a missing one.
STDMETHODIMP CPDSEvents::onTransferVCard(NEB_PDS_ERequestFailedReason result, LPWSTR szVCardTempFname,
                                         unsigned int pFileTransferStruct) {
  auto *record = new (std::nothrow) CPDSVCardRecord;
  if (record == nullptr)
    return S_OK;
  record->m_eResult = result;
  // Counts the characters by hand so that a null name simply gives length 0.
  size_t length = 0;
  while (szVCardTempFname != nullptr && szVCardTempFname[length] != 0)
    ++length;
  // The strict comparison leaves room for the terminator: with a buffer of N characters, a name of
  // N - 1 fits and one of N does not. The terminator itself is not copied, so the record has to
  // start with m_wszFileName zeroed.
  if (length > 0 && length < size_t(CPDSVCardRecord_NAME_CHARS))
    std::memcpy(record->m_wszFileName, szVCardTempFname, length * sizeof(WCHAR));
  record->m_hFileTransfer = pFileTransferStruct;
  postRecord(m_uVCardTransfer, record);
  return S_OK;
}
