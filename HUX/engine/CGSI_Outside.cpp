// Facade calls to the three outside services: Notes replication, connection sharing and
// meeting invitations.
#include "CGSI.h"

#include "GSI_Convert.h"
#include "LUM_CTime.h"
#include "resource.h"

#include <ctime>
#include <memory>

// ---- Notes replication ----

void CGSI::getNotesDatabaseTitle(const CString &path, CString &title) {
  // The error text is loaded first and serves as the answer for every early return below; it is
  // replaced only once all the checks have passed.
  title.LoadString(IDS_DATABASE_LOOKUP_ERROR);
  if (m_nors.service == nullptr)
    return;
  // make_unique zeroes the record, so both buffers start out as empty strings. The record carries
  // the path in and the path and title out.
  auto record = std::make_unique<LUM_NORS_TDatabaseLookup>();
  if (!GSI_copyName(path, record->wszPath, LUM_NORS_PATH_CHARS))
    return;
  // The 1 is the number of records passed. Anything but S_OK, other success codes included, leaves
  // the error text in place.
  if (m_nors.service->lookupDatabase(1, record.get()) != S_OK)
    return;
  // Both buffers are closed at their last element before they are read as strings, so a text that
  // fills its buffer completely cannot run past the end.
  record->wszPath[LUM_NORS_PATH_CHARS - 1] = 0;
  record->wszTitle[LUM_NORS_PATH_CHARS - 1] = 0;
  // The title is accepted only if the record still names the database that was asked for. The
  // comparison is exact, so a path that comes back in different letter case also leaves the error
  // text.
  if (GSI_narrow(record->wszPath) == path)
    title = GSI_narrow(record->wszTitle);
}

int CGSI::startReplication(const CList<UINT, UINT> &users, const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases,
                           int mode, const LUM_CTime &since, CList<CString, LPCTSTR> &missing,
                           CList<CString, LPCTSTR> &duplicates) {
  // The result has several sources: -1 without the service, E_INVALIDARG for a path that is too
  // long, LUM_NORS_E_DATABASE_LISTS when names were reported as missing or duplicate, otherwise
  // the failure code of the call or 0.
  if (m_nors.service == nullptr)
    return -1;
  std::vector<unsigned int> handles = GSI_handles(users);
  // Mode 1 becomes direction 0 and mode 2 becomes 1; every other mode, such as 0 or 3, becomes 2.
  int direction = mode == 1 ? 0 : mode == 2 ? 1 : 2;
  SYSTEMTIME local{};
  // The start time is broken down in local time, once and ahead of the loop, so that all the
  // databases of one request share the same starting point.
  since.GetLocalTime(local);
  struct tm broken {};
  LUM_CTime::convertToTm(local, broken);
  LUM_NORS_TTime from{broken.tm_sec,  broken.tm_min,  broken.tm_hour, broken.tm_mday, broken.tm_mon,
                      broken.tm_year, broken.tm_wday, broken.tm_yday, broken.tm_isdst};
  std::vector<LUM_NORS_TDatabase> records;
  auto &list = const_cast<CList<NEB_CDBInfo, const NEB_CDBInfo &> &>(databases);
  // The loop header has no step because GetNext() returns the element and moves the position on;
  // the position turns null after the last one.
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    const NEB_CDBInfo &database = list.GetNext(at);
    // A new zeroed record for each database, so nothing of a previous, longer path is left behind
    // the current one.
    LUM_NORS_TDatabase record{};
    // Paths are held to the client's 260 characters, as every path it sends; a longer one
    // fails the replication before anything is sent.
    if (!GSI_copyName(database.m_strPath, record.wszPath, 260))
      return E_INVALIDARG;
    record.eDirection = direction;
    record.bAlways = 1;
    record.since = from;
    records.push_back(record);
  }
  // The flags start at 0 and the pointers at null, so a call that fails without writing its
  // outputs goes past both list blocks.
  char bMissing = 0, bDuplicates = 0;
  int nMissing = 0, nGroups = 0;
  LPWSTR *missingNames = nullptr;
  LUM_NORS_TNameGroup *groups = nullptr;
  HRESULT called = m_nors.service->startReplication(int(handles.size()), handles.data(), int(records.size()),
                                                    records.data(), 0, &bMissing, &nMissing, &missingNames,
                                                    &bDuplicates, &nGroups, &groups);
  // Every success code is folded into 0: S_FALSE, which is 1, also returns 0.
  int result = FAILED(called) ? int(called) : 0;
  // The flags are examined even when the call failed, so the names still reach the caller, and the
  // list code then replaces the failure code in the result.
  if (bMissing != 0) {
    GSI_takeTexts(missingNames, nMissing, missing);
    result = int(LUM_NORS_E_DATABASE_LISTS);
  }
  if (bDuplicates != 0) {
    // The names of each group are handed over before the array of groups is freed below, because
    // the loop still reads the name pointers and counts from that array. With a null array the
    // loop does not run, and CoTaskMemFree() accepts null.
    for (int g = 0; groups != nullptr && g < nGroups; ++g)
      GSI_takeTexts(groups[g].ppNames, groups[g].nNames, duplicates);
    CoTaskMemFree(groups);
    return int(LUM_NORS_E_DATABASE_LISTS);
  }
  return result;
}

void CGSI::cancelNORSTransaction() {
  if (m_nors.service != nullptr)
    m_nors.service->cancelTransaction();
}

// ---- connection sharing ----

// Only a clear "not connected" counts as idle; without the service the client cannot tell.
bool CGSI::isICSClientConnected() {
  // The answer starts at "not connected", so the S_OK test matters: without it a failed call that
  // wrote nothing would read as idle, although the state is unknown.
  char connected = 0;
  if (m_ics.service == nullptr)
    return true;
  return !(m_ics.service->isClientConnected(&connected) == S_OK && connected == 0);
}

int CGSI::getICSStatus() { return m_ics.service != nullptr ? m_ics.service->getHostStatus() : -1; }

int CGSI::getICSError() { return m_ics.service != nullptr ? m_ics.service->getLastError() : -1; }

bool CGSI::getICSOptions(int &timeout, int &maxUsers, bool &autoAccept, bool &everyone, CUserInfoList &acl) {
  // The defaults are set before the service is consulted. A false return therefore still leaves
  // usable values: 30, 2 users, no automatic acceptance, everyone allowed and an empty list.
  timeout = 30;
  maxUsers = 2;
  autoAccept = false;
  everyone = true;
  acl.RemoveAll();
  if (m_ics.service == nullptr)
    return false;
  // The service works with 16-bit numbers, so locals stand in for the caller's ints. They begin
  // with the defaults, and the caller's values are replaced only after S_OK.
  short nTimeout = short(timeout), nMaxUsers = short(maxUsers), nEntries = 0;
  char bAutoAccept = 0, bAclOnly = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  HRESULT result = m_ics.service->getOptions(&nTimeout, &nMaxUsers, &bAutoAccept, &bAclOnly, &nEntries, &entries);
  if (result != S_OK)
    return false;
  timeout = nTimeout;
  maxUsers = nMaxUsers;
  autoAccept = bAutoAccept != 0;
  // The service stores the opposite sense, "only those on the list", so its 0 means everyone.
  // setICSOptions() turns the value round again on the way back.
  everyone = bAclOnly == 0;
  GSI_takeAcl(entries, nEntries, acl);
  return true;
}

bool CGSI::setICSOptions(int timeout, int maxUsers, int autoAccept, int everyone, const CUserInfoList &acl) {
  std::vector<LUM_MMS_TACLEntry> entries;
  // If the list cannot be built nothing is sent, so the limits and flags are not changed without
  // the list that belongs to them.
  if (m_ics.service == nullptr || !GSI_makeAcl(acl, entries))
    return false;
  // Only an exact 1 switches automatic acceptance on. For everyone, 1 is sent as 0 and any other
  // value as 1, which restricts access to the list.
  return SUCCEEDED(m_ics.service->setOptions(short(timeout), short(maxUsers), autoAccept == 1 ? 1 : 0,
                                             everyone == 1 ? 0 : 1, short(entries.size()), entries.data()));
}

bool CGSI::getICSState(int privateNetworks, CList<CString, LPCTSTR> &names) {
  // Emptied first, so a false return never leaves the names of an earlier query in the list.
  names.RemoveAll();
  if (m_ics.service == nullptr)
    return false;
  short count = 0;
  LPWSTR *list = nullptr;
  // Only the value 1 asks for the private networks; any other value asks for the public ones.
  HRESULT result = privateNetworks == 1 ? m_ics.service->getPrivateNetworks(&count, &list)
                                        : m_ics.service->getPublicNetworks(&count, &list);
  if (FAILED(result))
    return false;
  GSI_takeTexts(list, count, names);
  return true;
}

// ---- meeting invitations ----

bool CGSI::isNetMeetingAvailable() {
  char configured = 0;
  if (!m_nis.advised || m_nis.service == nullptr)
    return false;
  // The result of the call is not looked at; the answer rests on the flag, which stays 0 if the
  // service does not write it.
  m_nis.service->isConfigured(&configured);
  return configured != 0;
}

// True only when the service took the invitation.
bool CGSI::sendNetMeetingRequest(const CList<UINT, UINT> &users, UINT &invitation) {
  if (m_nis.service == nullptr)
    return false;
  std::vector<unsigned int> handles = GSI_handles(users);
  unsigned int made = 0;
  HRESULT result = m_nis.service->invite(short(handles.size()), handles.data(), &made);
  // The handle is stored even when the invitation was refused, and is then 0 unless the service
  // wrote one. Without the service the caller's variable is not touched.
  invitation = made;
  return SUCCEEDED(result);
}

HRESULT CGSI::getNetMeetingOptions(char &autoAccept, int &timeout) {
  // Without the service this returns 0, the same as S_OK, and leaves both outputs alone, so the
  // caller should give them values beforehand.
  if (m_nis.service == nullptr)
    return 0;
  char answer = 0;
  // The flag is brought to exactly 0 or 1: an answer of 5 gives 1, and a call that writes nothing
  // gives 0. The value returned below speaks only for the timeout.
  autoAccept = 1;
  m_nis.service->getAutoAccept(&answer);
  if (answer == 0)
    autoAccept = 0;
  return m_nis.service->getRequestTimeout(&timeout);
}

void CGSI::setNetMeetingOptions(int timeout, int autoAccept) {
  if (m_nis.service == nullptr)
    return;
  // In both parameters -1 means "leave as it is". For automatic acceptance any positive number is
  // sent as 1, and 0 or another negative number as 0.
  if (autoAccept != -1)
    m_nis.service->setAutoAccept(autoAccept > 0 ? 1 : 0);
  if (timeout != -1)
    m_nis.service->setRequestTimeout(timeout);
}

// ---- Notes replication options and the rest of its calls ----

void CGSI::getNORSOptions(char &compression, int &timeout, int &maxLogSize) {
  if (m_nors.service == nullptr)
    return;
  char answer = 0;
  // Compression is reduced to 0 or 1 through a local, while the two numbers below are written
  // straight into the caller's variables and keep their old values if the service writes nothing.
  compression = 1;
  m_nors.service->getCompression(&answer);
  if (answer == 0)
    compression = 0;
  m_nors.service->getRequestTimeout(&timeout);
  m_nors.service->getMaxLogSize(&maxLogSize);
}

void CGSI::setNORSOptions(int compression, int timeout, int maxLogSize) {
  if (m_nors.service == nullptr)
    return;
  // Each option is sent on its own and -1 skips it: the values -1, 60, -1 change the timeout to 60
  // and nothing else.
  if (compression != -1)
    m_nors.service->setCompression(compression > 0 ? 1 : 0);
  if (timeout != -1)
    m_nors.service->setRequestTimeout(timeout);
  if (maxLogSize != -1)
    m_nors.service->setMaxLogSize(maxLogSize);
}

void CGSI::getNotesIdFile(CString &folder) {
  LPWSTR answer = nullptr;
  if (m_nors.service == nullptr || FAILED(m_nors.service->getNotesRootDir(&answer)))
    return;
  // The text is converted while the service's buffer still exists, and the buffer is freed after
  // that. On a failure above, the folder keeps the caller's text.
  folder = GSI_narrow(answer);
  CoTaskMemFree(answer);
}

void CGSI::setNotesIdFile(const CString &folder) {
  if (m_nors.service != nullptr)
    m_nors.service->setNotesRootDir(GSI_CWideText(folder).get());
}

HRESULT CGSI::checkNotesDatabase(const NEB_CDBInfo &database, char &found) {
  // Cleared before the service check: without the service the result is 0, so found is what tells
  // the caller that no database was confirmed.
  found = 0;
  if (m_nors.service == nullptr)
    return 0;
  char answer = 0;
  HRESULT result = m_nors.service->checkDatabase(GSI_CWideText(database.m_strPath).get(), &answer);
  // A nonzero answer counts only together with S_OK and is stored as exactly 1.
  if (result == S_OK && answer != 0)
    found = 1;
  return result;
}

void CGSI::replyNORSRequest(int answer) {
  if (m_nors.service != nullptr)
    m_nors.service->replyRequest(answer);
}

void CGSI::proceedNORSClockSync() {
  if (m_nors.service != nullptr)
    m_nors.service->proceedClockSync();
}

bool CGSI::isNORSTransactionRunning() {
  int running = 0;
  if (m_nors.service != nullptr)
    m_nors.service->isTransactionRunning(&running);
  // Without the service, or if the call leaves the number unwritten, the initial 0 gives "not
  // running".
  return running != 0;
}

// ---- the rest of connection sharing ----

void CGSI::startICSHosting(const CString &publicNetwork, const CString &privateNetwork) {
  // The public network goes first and the private one second. Both are plain strings, so the
  // compiler would not notice if they were exchanged.
  if (m_ics.service != nullptr)
    m_ics.service->shareConnection(GSI_CWideText(publicNetwork).get(), GSI_CWideText(privateNetwork).get());
}

void CGSI::disconnectFromICSHost() {
  if (m_ics.service != nullptr)
    m_ics.service->leaveHost();
}

void CGSI::sendICSRequest(UINT peer, const CString &privateNetwork) {
  if (m_ics.service != nullptr)
    m_ics.service->requestConnection(peer, GSI_CWideText(privateNetwork).get());
}

void CGSI::replyICSRequest(int &request, int answer) {
  if (m_ics.service != nullptr)
    m_ics.service->replyRequest(request, answer);
}

void CGSI::stopICSHosting() {
  if (m_ics.service != nullptr)
    m_ics.service->stopSharing();
}

void CGSI::cancelICSRequest() {
  if (m_ics.service != nullptr)
    m_ics.service->cancelRequest();
}

void CGSI::getICSAddressList(CList<UINT, UINT> &users) {
  // Emptied before anything can fail, so after a failure the caller sees no users instead of those
  // from the previous call.
  users.RemoveAll();
  short count = 0;
  unsigned int *handles = nullptr;
  if (m_ics.service == nullptr || FAILED(m_ics.service->getTransactionUsers(&count, &handles)))
    return;
  GSI_takeHandles(handles, count, users);
}

void CGSI::getICSClients(CList<UINT, UINT> &clients) {
  clients.RemoveAll();
  short count = 0;
  unsigned int *handles = nullptr;
  if (m_ics.service == nullptr || FAILED(m_ics.service->getClients(&count, &handles)))
    return;
  GSI_takeHandles(handles, count, clients);
}

void CGSI::disconnectICSClient(UINT user) {
  if (m_ics.service != nullptr)
    m_ics.service->disconnectClient(user);
}

bool CGSI::getICSHostUser(UINT &host) {
  char known = 0;
  unsigned int user = 0;
  // S_OK alone is not enough, because the service reports separately whether a host is known. The
  // caller's host is written only when both hold.
  if (m_ics.service == nullptr || m_ics.service->getHostUser(&known, &user) != S_OK || known == 0)
    return false;
  host = user;
  return true;
}

bool CGSI::isICSHosting() {
  char sharing = 0;
  return m_ics.service != nullptr && m_ics.service->isSharing(&sharing) == S_OK && sharing != 0;
}

// ---- the rest of meeting invitations ----

bool CGSI::getNetMeetingParticipants(UINT invitation, CList<UINT, UINT> &users) {
  // Unlike the lists of connection sharing, this one is not emptied first: after a false return
  // the users are what the caller passed in.
  if (!m_nis.advised || m_nis.service == nullptr)
    return false;
  short count = 0;
  unsigned int *handles = nullptr;
  if (FAILED(m_nis.service->getParticipants(invitation, &count, &handles)))
    return false;
  GSI_takeHandles(handles, count, users);
  return true;
}

void CGSI::replyNetMeetingRequest(UINT &invitation, int answer) {
  if (m_nis.service != nullptr)
    m_nis.service->replyInvitation(invitation, answer);
}

void CGSI::cancelNetMeetingRequest(UINT &invitation) {
  if (m_nis.service != nullptr)
    m_nis.service->cancelInvitation(invitation);
}

// The meetings can be offered only while their service's events reach us and the membership
// service finds the conferencing program.
bool CGSI::isNetMeetingInstalled() {
  if (!m_nis.advised || m_nis.service == nullptr || m_mms.service == nullptr)
    return false;
  char installed = 0;
  // This question goes to the membership service, whereas isNetMeetingAvailable() asks the
  // invitation service whether it is configured; the two answers can differ.
  return m_mms.service->isNetMeetingInstalled(&installed) == S_OK && installed == 1;
}
