// The calendar work of the service, run on the event queue's thread: the local free/busy
// answer, answering a peer's query, saving the organiser's copy and received meeting requests,
// the user's answer, and the requests held while the local user may not be disturbed.
#include "NEB_PDS_CService.h"

#include "PDS_Messages.h"
#include "PDS_Translate.h"

#include <string>

namespace {

// A BSTR of a text array, up to its terminator or its end.
BSTR bstrOf(const WCHAR *text, size_t capacity) {
  // Returns a new BSTR that the caller must free; a null text gives an empty one. The scan stops
  // at capacity, so an array filled to its last unit without a terminator is not read past its
  // end.
  if (text == nullptr)
    return SysAllocString(u"");
  size_t length = 0;
  while (length < capacity && text[length] != 0)
    ++length;
  return SysAllocStringLen(text, UINT(length));
}

// Takes the capacity from the array's own type, for example 266 for wszSubject. A plain pointer
// does not match this overload and needs its capacity passed.
template <size_t N> BSTR bstrOf(const WCHAR (&text)[N]) { return bstrOf(text, N); }

BSTR bstrOf(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  return SysAllocString(static_cast<const WCHAR *>(wide));
}

// The added 1 lets the capacity cover the terminator that follows a BSTR's text. A null BSTR
// becomes an empty string.
LUM_CString textOf(BSTR text) { return text ? PDS_textOf(text, SysStringLen(text) + 1) : LUM_CString(); }

// The entries of a list in its order, as busy periods with their statuses translated.
std::vector<NEB_PDS_TAppInfo> appointmentsOf(ICalendarEntryList *list) {
  // An entry that cannot be fetched is skipped, while a failing Next ends the walk. The list stays
  // the caller's to release.
  std::vector<NEB_PDS_TAppInfo> appointments;
  ICalendarEntryListIterator *iterator = nullptr;
  if (FAILED(list->GetIterator(&iterator)) || iterator == nullptr)
    return appointments;
  VARIANT_BOOL more = VARIANT_FALSE;
  while (SUCCEEDED(iterator->Next(&more)) && more != VARIANT_FALSE) {
    ICalendarEntry *entry = nullptr;
    if (FAILED(iterator->get_current(&entry)) || entry == nullptr)
      continue;
    // Preset because the getters' results are not checked: a getter that fails without writing
    // leaves zero here instead of an undefined value.
    DATE start = 0, end = 0;
    ECalendarEntryStatus status = ECalendarEntryStatus(0);
    entry->get_startTime(&start);
    entry->get_endTime(&end);
    entry->get_status(&status);
    NEB_PDS_TAppInfo appointment = {};
    LUM_CTime(start).GetSystemTime(appointment.starts);
    LUM_CTime(end).GetSystemTime(appointment.ends);
    appointment.status = PDS_translatePIMAppStatusToPDSAppStatus(status);
    appointments.push_back(appointment);
    entry->Release();
  }
  iterator->Release();
  return appointments;
}

} // namespace

// The three values change together under one mutex, so a reader cannot pair a new database with an
// old login flag.
HRESULT NEB_PDS_CService::SetOutlookStateVariables(const LUM_CString &pimId, bool loggedIn,
                                                   ICalendarDatabase *database) {
  Guard guard(m_cOutlookStateMutex);
  m_sMyPimId = pimId;
  m_bLoggedInToCalendar = loggedIn;
  m_pCalendarDb = database;
  return S_OK;
}

HRESULT NEB_PDS_CService::GetOutlookStateVariables(LUM_CString &pimId, bool &loggedIn, ICalendarDatabase *&database) {
  Guard guard(m_cOutlookStateMutex);
  pimId = m_sMyPimId;
  loggedIn = m_bLoggedInToCalendar;
  database = m_pCalendarDb;
  return S_OK;
}

// Returns true only with a non-empty address; a user record without one counts as a failure.
bool NEB_PDS_CService::getLocalUserEmail(LUM_CString &address) {
  LUM_MMS_TUserInfo info = {};
  if (!m_pIMMS || FAILED(m_pIMMS->getUserInfo(&info)))
    return false;
  address = PDS_textOf(info.wszEmailAddr, LUM_MMS_NAME_CHARS);
  return !address.isEmpty();
}

// The database counts as usable only while logged in. Callers take null as "no calendar" and go
// down their failure path.
ICalendarDatabase *NEB_PDS_CService::calendarDatabase() {
  LUM_CString pimId;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  GetOutlookStateVariables(pimId, loggedIn, database);
  return loggedIn ? database : nullptr;
}

HRESULT NEB_PDS_CService::onStartNewCalendarSessionWork(short, unsigned int *) {
  bool active = false;
  {
    // The flag is copied under the lock and the lock released at once, so the event below fires
    // without it.
    ServiceLock lock(*this);
    active = m_cCalendarSession.m_bSessionActive;
  }
  restartLogTimer();
  if (active)
    Fire_onStartSessionResult(NEB_PDS_EStartSessionResult_SUCCESS);
  // Work items end with this call on each of their paths. It gives held requests a chance to be
  // told and, since false marks the queue's thread, may stop the minute timer.
  checkPendingRequests(false);
  return S_OK;
}

// Builds an entry from the request but does not add it to the database. The caller owns the
// returned reference and must release it. Null means no usable calendar, no request or a failed
// creation.
ICalendarEntry *NEB_PDS_CService::newPIMAppointment(const NEB_PDS_TMeetingRequest *request) {
  ICalendarDatabase *database = calendarDatabase();
  if (database == nullptr || request == nullptr)
    return nullptr;
  ICalendarEntry *entry = nullptr;
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  database->CreateCalendarEntry(&entry, &result);
  // Both the result and the pointer must be good. An entry that came with a failing result is
  // released here, since the caller only sees null.
  if (result != ECalendarDatabaseResult_SUCCESS || entry == nullptr) {
    if (entry != nullptr)
      entry->Release();
    return nullptr;
  }
  // Frees the BSTR after the setter has run, which is why a freshly allocated string can be passed
  // straight in.
  auto putText = [&](HRESULT (ICalendarEntry::*put)(BSTR), BSTR text) {
    (entry->*put)(text);
    SysFreeString(text);
  };
  putText(&ICalendarEntry::put_subject, bstrOf(request->wszSubject));
  putText(&ICalendarEntry::put_location, bstrOf(request->wszLocation));
  entry->put_startTime(LUM_CTime(request->stStarts).GetOleDateTime());
  entry->put_endTime(LUM_CTime(request->stEnds).GetOleDateTime());
  entry->put_eventType(PDS_translateAppType(request->eAppType));
  entry->put_reminderOn(request->bReminderOn != 0 ? VARIANT_TRUE : VARIANT_FALSE);
  entry->put_reminderLeadTimeMinutes(request->lLeadTimeMins);
  entry->put_status(PDS_translatePDSAppStatusToPIMAppStatus(request->eAppStatus));
  putText(&ICalendarEntry::put_notes, request->wszNote ? SysAllocString(request->wszNote) : SysAllocString(u""));
  // A null array or a count of zero or less adds no attendees.
  for (int i = 0; request->pAttendees != nullptr && i < request->nAttendees; ++i) {
    const NEB_PDS_TAttendee &attendee = request->pAttendees[i];
    BSTR name = bstrOf(attendee.wsaName), address = bstrOf(attendee.wsaEmailAddr);
    entry->AddAttendee(name, address, PDS_translateAttendeeType(attendee.eType));
    SysFreeString(name);
    SysFreeString(address);
  }
  return entry;
}

// Stores the organiser's own copy. Success is silent; a failure to build or to add the entry is
// reported as a FAILED_TO_SAVE reply from the local device.
HRESULT NEB_PDS_CService::SaveAppointmentInOutlook(NEB_PDS_TMeetingRequest *request) {
  ICalendarEntry *entry = newPIMAppointment(request);
  bool saved = false;
  if (entry != nullptr) {
    ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
    calendarDatabase()->AddCalendarEntry(entry, &result);
    entry->Release();
    saved = result == ECalendarDatabaseResult_SUCCESS;
  }
  if (!saved)
    fireMeetingRequestReply(NEB_PDS_LOCAL_DEVICE, NEB_PDS_EMeetingRequestReply_FAILED_TO_SAVE, request);
  checkPendingRequests(false);
  return S_OK;
}

// Reads the queued request, saves it as an entry, then keeps a pending record until the user
// answers. The client is told at once if the user may be disturbed, otherwise the minute timer is
// started to try again.
HRESULT NEB_PDS_CService::onMeetingRequestWork(unsigned int peer, LUM_CMessage *message) {
  restartLogTimer();
  PDS_TMeetingRequestData request;
  // A message whose reading fails is dropped whole: nothing is saved, nobody is told.
  if (message == nullptr || !getRequestFromMessage(*message, request)) {
    checkPendingRequests(false);
    return S_OK;
  }
  ICalendarEntry *entry = newPIMAppointment(&request.record);
  if (entry == nullptr) {
    Fire_onRequestFailed(NEB_PDS_LOCAL_DEVICE, NEB_PDS_ERequestFailedReason_GETAPP_FAILED);
    checkPendingRequests(false);
    return S_OK;
  }
  // Saved as tentative whatever the organiser asked for, until the user answers.
  entry->put_status(ECalendarEntryStatus_TENTATIVE);
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  calendarDatabase()->AddCalendarEntry(entry, &result);
  if (result == ECalendarDatabaseResult_SUCCESS) {
    auto pending = std::make_unique<CPdsPendingMeetingRequest>();
    // This number is both the key in m_cPendingRequests and the handle given to the client, which
    // brings it back in onReplyMeetingRequestWork.
    pending->hAppID = m_nNextAppID;
    pending->hOrganiser = peer;
    // The pending record keeps the entry's id, not the entry itself, because the reference is
    // released below and the answer may come much later.
    BSTR id = nullptr;
    if (SUCCEEDED(entry->get_entryId(&id)))
      pending->sEntryId = textOf(id);
    SysFreeString(id);
    // The assignment copies attendees and note as well and points the record at the copies, so the
    // pending request outlives the local one.
    pending->request = request;
    bool tell = localUserMayBeDisturbed();
    // Set before the record enters the map. Once it is there the timer's thread can see it, and a
    // record still unmarked could be told a second time.
    pending->bNotified = tell;
    {
      std::lock_guard<std::mutex> guard(m_cPendingMutex);
      m_cPendingRequests[m_nNextAppID] = std::move(pending);
    }
    if (tell)
      fireMeetingRequest(peer, &request.record, m_nNextAppID);
    else
      startPendingTimer();
    // Advanced only after the event has used it, and only for a saved request. Moving it up would
    // give the client a handle that does not match the map key.
    ++m_nNextAppID;
  } else {
    Fire_onRequestFailed(NEB_PDS_LOCAL_DEVICE, NEB_PDS_ERequestFailedReason_GETAPP_FAILED);
  }
  entry->Release();
  checkPendingRequests(false);
  return S_OK;
}

// Takes the pending record out of the map first, so a second answer with the same handle finds
// nothing and ends quietly. ACCEPT gives the entry the status the organiser asked for; every other
// reply is sent to the organiser and removes the entry.
HRESULT NEB_PDS_CService::onReplyMeetingRequestWork(unsigned int hAppID, NEB_PDS_EMeetingRequestReply reply) {
  restartLogTimer();
  std::unique_ptr<CPdsPendingMeetingRequest> pending;
  {
    std::lock_guard<std::mutex> guard(m_cPendingMutex);
    auto found = m_cPendingRequests.find(hAppID);
    if (found != m_cPendingRequests.end()) {
      pending = std::move(found->second);
      m_cPendingRequests.erase(found);
    }
  }
  if (!pending) {
    checkPendingRequests(false);
    return S_OK;
  }
  ICalendarDatabase *database = calendarDatabase();
  ICalendarEntry *entry = nullptr;
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  if (database != nullptr) {
    BSTR id = bstrOf(pending->sEntryId);
    database->GetCalendarEntryById(id, &entry, &result);
    SysFreeString(id);
  }
  // The entry may have gone from the calendar since it was saved. In that case only ACCEPT raises
  // a failure, as there is nothing left to remove for the other replies.
  if (result == ECalendarDatabaseResult_SUCCESS && entry != nullptr) {
    ECalendarDatabaseResult ignored = ECalendarDatabaseResult_ERROR;
    if (reply == NEB_PDS_EMeetingRequestReply_ACCEPT) {
      // Accepting tells the organiser nothing.
      entry->put_status(PDS_translatePDSAppStatusToPIMAppStatus(pending->request.record.eAppStatus));
      database->UpdateCalendarEntry(entry, &ignored);
    } else {
      sendMeetingRequestReply(pending->hOrganiser, pending->request.record);
      database->RemoveCalendarEntry(entry, &ignored);
    }
  } else if (reply == NEB_PDS_EMeetingRequestReply_ACCEPT) {
    Fire_onRequestFailed(NEB_PDS_LOCAL_DEVICE, NEB_PDS_ERequestFailedReason_GETAPP_FAILED);
  }
  if (entry != nullptr)
    entry->Release();
  checkPendingRequests(false);
  return S_OK;
}

// Answers the peer with either its busy periods or PIM_FAILED. The message is the queued copy with
// its type byte already removed.
HRESULT NEB_PDS_CService::onQueryRequestWork(unsigned int peer, LUM_CMessage *message) {
  restartLogTimer();
  LUM_CTime start, end;
  if (message == nullptr || PDS_readQueryRequest(*message, start, end) != 0) {
    checkPendingRequests(false);
    return S_OK;
  }
  ICalendarDatabase *database = calendarDatabase();
  ICalendarEntryList *list = nullptr;
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  if (database != nullptr)
    database->GetCalendarEntriesForPeriod(start.GetOleDateTime(), end.GetOleDateTime(), &list, &result);
  // A list can arrive together with a failing result, so it is released on this path too.
  if (result != ECalendarDatabaseResult_SUCCESS || list == nullptr) {
    if (list != nullptr)
      list->Release();
    sendRequestFailedMessage(peer, NEB_PDS_ERequestFailedReason_PIM_FAILED);
    checkPendingRequests(false);
    return S_OK;
  }
  std::vector<NEB_PDS_TAppInfo> appointments = appointmentsOf(list);
  list->Release();
  LUM_CString pimId;
  bool loggedIn = false;
  GetOutlookStateVariables(pimId, loggedIn, database);
  // The start goes back as received, because the asker compares it with the start of its own
  // session before accepting the answer.
  send(peer, PDS_writeQueryReply(start, pimId, appointments));
  checkPendingRequests(false);
  return S_OK;
}

// The local counterpart of onQueryRequestWork: the same look-up, but for the session's own period
// and with the outcome fired to the client as coming from the local device.
HRESULT NEB_PDS_CService::replyMyFreeBusyTime() {
  LUM_CTime start, end;
  {
    // Copies both bounds under one lock so they belong to the same period; the calendar is then
    // searched without holding it.
    ServiceLock lock(*this);
    start = m_cCalendarSession.m_cStartDate;
    end = m_cCalendarSession.m_cEndDate;
  }
  ICalendarDatabase *database = calendarDatabase();
  ICalendarEntryList *list = nullptr;
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  if (database != nullptr)
    database->GetCalendarEntriesForPeriod(start.GetOleDateTime(), end.GetOleDateTime(), &list, &result);
  if (result != ECalendarDatabaseResult_SUCCESS || list == nullptr) {
    if (list != nullptr)
      list->Release();
    Fire_onRequestFailed(NEB_PDS_LOCAL_DEVICE, NEB_PDS_ERequestFailedReason_PIM_FAILED);
  } else {
    std::vector<NEB_PDS_TAppInfo> appointments = appointmentsOf(list);
    list->Release();
    fireQueryReply(NEB_PDS_LOCAL_DEVICE, appointments);
  }
  checkPendingRequests(false);
  return S_OK;
}

// Only ONLINE, AWAY and IDLE allow it. An unknown status counts as "no", so a request is held
// rather than shown at a bad time.
bool NEB_PDS_CService::localUserMayBeDisturbed() {
  LUM_MMS_TUserInfo info = {};
  if (!m_pIMMS || FAILED(m_pIMMS->getUserInfo(&info)))
    return false;
  return info.eStatus == LUM_MMS_EUserStatus_ONLINE || info.eStatus == LUM_MMS_EUserStatus_AWAY ||
         info.eStatus == LUM_MMS_EUserStatus_IDLE;
}

// Requests saved while the local user was DND or offline are told to the client once the
// status allows: at each work item and, while any waits, on the minute timer's thread. Each
// is told once: the thread that marks it tells it.
void NEB_PDS_CService::checkPendingRequests(bool onTimerThread) {
  // A first pass only looks for an untold request, which spares the status look-up when nothing
  // waits.
  bool waiting = false;
  {
    std::lock_guard<std::mutex> guard(m_cPendingMutex);
    for (const auto &entry : m_cPendingRequests)
      waiting = waiting || !entry.second->bNotified;
  }
  if (waiting && localUserMayBeDisturbed()) {
    // Copies are collected under the mutex and told after its release. The map may change
    // meanwhile, for instance when an answer erases a record, without touching what is being told.
    std::vector<CPdsPendingMeetingRequest> toTell;
    {
      std::lock_guard<std::mutex> guard(m_cPendingMutex);
      for (auto &entry : m_cPendingRequests) {
        if (entry.second->bNotified)
          continue;
        entry.second->bNotified = true;
        toTell.push_back(*entry.second);
      }
    }
    for (CPdsPendingMeetingRequest &pending : toTell)
      fireMeetingRequest(pending.hOrganiser, &pending.request.record, pending.hAppID);
    // Everything collected has been told, so the queue's thread can stop the timer in this same
    // call. If the user was still DND, waiting stays true and the timer runs on.
    waiting = false;
  }
  // The timer cannot stop itself; the queue's thread stops it once nothing waits.
  if (!waiting && !onTimerThread)
    stopPendingTimer();
}
