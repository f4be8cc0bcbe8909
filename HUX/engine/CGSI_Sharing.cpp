// Facade calls to the file transfer, printer sharing and calendar services. Every file name
// travels in a wide buffer of 260 characters; a name that does not fit fails the call before
// anything is sent, rather than naming another file.
#include "CGSI.h"

#include "GSI_Convert.h"

#include <climits>

namespace {
// Counted in characters, not bytes. It sizes the local buffers as well as the entries of
// GSI_CNameBuffers, and the last position is needed for the terminating zero.
const size_t kPathChars = 260;

// The services take counts of files as 16-bit numbers: more would reach them as a negative
// count, or as a few of the files.
bool countFits(INT_PTR count) { return count >= 0 && count <= SHRT_MAX; }

bool pathBuffers(const CStringArray &files, GSI_CNameBuffers &buffers) {
  // Stops at the first name that does not fit. The names added before it stay in the buffers, so
  // after false the caller must drop the whole set. An empty array succeeds with no buffers.
  for (INT_PTR i = 0; i < files.GetSize(); ++i)
    if (!buffers.add(const_cast<CStringArray &>(files)[i]))
      return false;
  return true;
}
} // namespace

bool CGSI::startFileTransaction(const CList<UINT, UINT> &recipients, const CStringArray &files,
                                const CString &message, UINT &transaction, HRESULT *failure) {
  // This starting value survives in one case only: a file name that does not fit its buffer, where
  // no branch below sets another result.
  HRESULT result = LUM_FTS_E_SEND_FAILED;
  if (m_fts.service == nullptr) {
    // without the service the caller's handle stays as it was, as with every other wrapper
    result = E_FAIL;
  } else if (!countFits(files.GetSize()) || !countFits(recipients.GetCount())) {
    // no list this long fits the one message of an offer either
    result = LUM_FTS_E_OFFER_TOO_LARGE;
    // Zeroed here too, so that a refused offer does not leave the handle of an earlier transaction
    // with the caller.
    transaction = 0;
  } else {
    // Cleared before the names are copied, so a name that is too long also ends with handle 0.
    transaction = 0;
    GSI_CNameBuffers buffers(kPathChars);
    if (pathBuffers(files, buffers)) {
      std::vector<unsigned int> handles = GSI_handles(recipients);
      unsigned int made = 0;
      // The narrowing casts rely on the countFits() checks above: a count of 40000 would arrive as
      // -25536. The buffers and handles are locals that outlive the call, so the pointers hold
      // until it returns.
      result = m_fts.service->startTransaction(short(handles.size()), handles.data(), short(buffers.count()),
                                               buffers.pointers(), GSI_CWideText(message).get(), &made);
      transaction = made;
    }
  }
  // The code is optional for the caller, and any success code is reported as S_OK, so it can be
  // compared with S_OK directly.
  if (failure != nullptr)
    *failure = SUCCEEDED(result) ? S_OK : result;
  return SUCCEEDED(result);
}

void CGSI::cancelFileTransaction(UINT &transaction) {
  if (m_fts.service != nullptr)
    m_fts.service->cancelTransaction(transaction);
}

void CGSI::replyFileTransaction(UINT &transaction, LUM_FTS_EUserReply reply, const CString &folder, int) {
  if (m_fts.service != nullptr)
    m_fts.service->replyTransaction(transaction, reply, GSI_CWideText(folder).get());
}

bool CGSI::handleFileSaveAs(UINT &transaction, const CString &newName) {
  WCHAR buffer[kPathChars];
  // The copy is part of the condition: a name that does not fit ends the call here, before the
  // service could save under a shortened one.
  if (m_fts.service == nullptr || !GSI_copyName(newName, buffer, kPathChars))
    return false;
  return SUCCEEDED(m_fts.service->handleFileSaveAs(transaction, buffer));
}

void CGSI::setFileTransferOptions(const CString &folder, int compression, int timeout, int emailOption) {
  if (m_fts.service == nullptr)
    return;
  // An empty folder and -1 in the numbers both mean "leave as it is". With an empty folder and the
  // values 1, -1, 0, compression is switched on, the timeout stays and the e-mail option is
  // switched off.
  if (!folder.IsEmpty())
    m_fts.service->setReceiveFolder(GSI_CWideText(folder).get());
  if (compression != -1)
    m_fts.service->setCompression(compression > 0 ? 1 : 0);
  if (timeout != -1)
    m_fts.service->setQueryTimeout(unsigned(timeout));
  if (emailOption != -1)
    m_fts.service->setEmailOptionEnabled(emailOption > 0 ? 1 : 0);
}

bool CGSI::getSharedFileList(UINT &peer, const CString &folder, int foldersOnly) {
  WCHAR buffer[kPathChars];
  if (m_fts.service == nullptr || !GSI_copyName(folder, buffer, kPathChars))
    return false;
  // True says only that the service accepted the call; no file list is handed back from here. Only
  // a foldersOnly of exactly 1 limits the request to folders.
  return SUCCEEDED(m_fts.service->getSharedFileList(peer, buffer, foldersOnly == 1 ? 1 : 0));
}

bool CGSI::getSharedFiles(UINT &peer, const CList<CString, LPCTSTR> &files) {
  // An empty list is refused here, whereas startFileTransaction() lets an empty one through to the
  // service. The upper bound protects the 16-bit count below.
  if (m_fts.service == nullptr || files.GetCount() < 1 || !countFits(files.GetCount()))
    return false;
  GSI_CNameBuffers buffers(kPathChars);
  auto &list = const_cast<CList<CString, LPCTSTR> &>(files);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;)
    if (!buffers.add(list.GetNext(at)))
      return false;
  // The interface declares the names as pointers to short. WCHAR is also 16 bits wide on Windows,
  // so the cast changes the type and not the data.
  return SUCCEEDED(m_fts.service->getSharedFiles(peer, short(buffers.count()), reinterpret_cast<short **>(buffers.pointers())));
}

bool CGSI::checkTransferInProgress() {
  char running = 0;
  return m_fts.service != nullptr && m_fts.service->checkTransferInProgress(&running) == S_OK && running == 1;
}

bool CGSI::getSharedFolderACL(CUserInfoList &acl) {
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  // On this path the caller's list is not touched, so false means "unknown" and not "nobody".
  if (m_fts.service == nullptr || FAILED(m_fts.service->getSharedFolderACL(&count, &entries)))
    return false;
  GSI_takeAcl(entries, count, acl);
  return true;
}

void CGSI::setSharedFolderACL(const CUserInfoList &acl) {
  std::vector<LUM_MMS_TACLEntry> entries;
  // When the entries cannot be built nothing is sent, and the service keeps the list it has. The
  // method returns nothing, so the caller does not learn of it.
  if (m_fts.service == nullptr || !GSI_makeAcl(acl, entries))
    return;
  m_fts.service->setSharedFolderACL(int(entries.size()), entries.data());
}

bool CGSI::isPrinterSharingEnabled() {
  char enabled = 0;
  return m_pss.service != nullptr && m_pss.service->isEnabled(&enabled) == S_OK && enabled == 1;
}

void CGSI::getPrinters(CList<CString, LPCTSTR> &printers) {
  int count = 0;
  NEB_PSS_TPrinter *list = nullptr;
  if (m_pss.service == nullptr || FAILED(m_pss.service->getPrinters(&count, &list)))
    return;
  // Names are added to what the list already holds; a caller that wants only the current printers
  // must empty it first. They are converted before the array they are read from is freed.
  for (int i = 0; list != nullptr && i < count; ++i)
    printers.AddTail(GSI_narrow(list[i].wszName));
  CoTaskMemFree(list);
}

int CGSI::sendPrintRequest(UINT peer, const CStringArray &files, UINT &transaction) {
  if (m_pss.service == nullptr)
    return -1;
  GSI_CNameBuffers buffers(kPathChars);
  // Up to here the caller's transaction is untouched: both -1 for a missing service and
  // E_INVALIDARG for a long name leave it as it was.
  if (!pathBuffers(files, buffers))
    return E_INVALIDARG;
  unsigned int made = 0;
  // This service takes the number of files as an int, so the 16-bit limit of the file transfer
  // calls is not checked here.
  HRESULT result = m_pss.service->sendRequest(peer, int(buffers.count()), buffers.pointers(), &made);
  // Stored even after a failure, and then 0 unless the service wrote a handle; the return value is
  // what decides. Success codes are folded into 0.
  transaction = made;
  return FAILED(result) ? int(result) : 0;
}

bool CGSI::isCalendarEnabled() {
  char enabled = 0;
  return m_pds.service != nullptr && m_pds.service->isCalendarEnabled(&enabled) == S_OK && enabled == 1;
}

bool CGSI::isCalendarInstalled() {
  char installed = 0;
  // Unlike isCalendarEnabled(), this also requires the service's events to be connected, so an
  // installed calendar reads as missing while they are not.
  return m_pds.advised && m_pds.service != nullptr && m_pds.service->isCalendarInstalled(&installed) == S_OK &&
         installed == 1;
}

bool CGSI::sendMeetingRequest(NEB_PDS_TMeetingRequest &request, CList<UINT, UINT> &dndUsers) {
  if (m_pds.service == nullptr)
    return false;
  // Count and pointer start empty because they are used below even if the call fails without
  // writing them.
  short count = 0;
  unsigned int *users = nullptr;
  HRESULT result = m_pds.service->sendMeetingRequest(&request, &count, &users);
  // The users are handed over before the result is examined, so the caller can learn of them from
  // a refused request too.
  GSI_takeHandles(users, count, dndUsers);
  return SUCCEEDED(result);
}

void CGSI::cancelFileTransactionWith(UINT &transaction, UINT &user) {
  if (m_fts.service != nullptr)
    m_fts.service->cancelTransactionWith(transaction, user);
}

void CGSI::handleFileOverwrite(UINT &transaction, LUM_FTS_EFileOverwriteOptions option) {
  if (m_fts.service != nullptr)
    m_fts.service->handleFileOverwrite(transaction, option);
}

void CGSI::getFileTransferOptions(CString &folder, char &compression, unsigned int &timeout, char &emailOption) {
  if (m_fts.service == nullptr)
    return;
  // Zero-filled, so a success that writes nothing gives an empty folder. A failure leaves the
  // caller's folder unchanged.
  WCHAR buffer[kPathChars] = {};
  if (SUCCEEDED(m_fts.service->getReceiveFolder(short(kPathChars), reinterpret_cast<short *>(buffer)))) {
    // The last character is forced to zero before the buffer is read as a string, which leaves at
    // most 259 characters of path.
    buffer[kPathChars - 1] = 0;
    folder = GSI_narrow(buffer);
  }
  char answer = 0;
  // Compression is taken as on unless the answer is 0, so the caller gets exactly 0 or 1 even if
  // the service uses another nonzero value.
  compression = 1;
  m_fts.service->getCompression(&answer);
  if (answer == 0)
    compression = 0;
  m_fts.service->getQueryTimeout(&timeout);
  // The same local serves both questions. Without this reset, an unanswered second question would
  // repeat the compression setting as the e-mail option.
  answer = 0;
  emailOption = 1;
  m_fts.service->getEmailOptionEnabled(&answer);
  if (answer == 0)
    emailOption = 0;
}

// Files go into the first user's shared folder with an empty message.
bool CGSI::startSharedFolderPut(const CUserInfoList &users, const CStringArray &files, const CString &destination,
                                UINT &transaction) {
  // These refusals leave the caller's transaction as it was. The check for an empty list is also
  // what makes GetHead() below valid, since it needs at least one element.
  if (m_fts.service == nullptr || users.IsEmpty() || !countFits(files.GetSize()))
    return false;
  // From here on the handle is 0 unless the service supplies one, so a path that does not fit
  // cannot leave an old handle behind.
  transaction = 0;
  GSI_CNameBuffers buffers(kPathChars);
  if (!pathBuffers(files, buffers))
    return false;
  unsigned int made = 0;
  // Only the head of the list is used; further users are ignored, and a caller with several must
  // make one call for each.
  unsigned int user = unsigned(const_cast<CUserInfoList &>(users).GetHead().m_nUserId);
  // The empty message comes before the destination. Both are wide strings, so exchanging them
  // would compile and send the destination as the message.
  HRESULT result = m_fts.service->startSharedFolderPut(user, short(buffers.count()), buffers.pointers(),
                                                       GSI_CWideText(CString()).get(),
                                                       GSI_CWideText(destination).get(), &made);
  transaction = made;
  return SUCCEEDED(result);
}

bool CGSI::isSharedFolderWriteable() {
  char writeable = 0;
  // A failed question reads as not writeable, the more careful of the two answers.
  return m_fts.service != nullptr && m_fts.service->isSharedFolderWriteable(&writeable) == S_OK && writeable == 1;
}

void CGSI::setSharedFolderReadOnly() {
  // This and setSharedFolderWriteable() set one and the same flag of the service, so the later
  // call wins.
  if (m_fts.service != nullptr)
    m_fts.service->setSharedFolderWriteable(0);
}

void CGSI::setSharedFolderWriteable() {
  if (m_fts.service != nullptr)
    m_fts.service->setSharedFolderWriteable(1);
}

void CGSI::getSharedFolder(CString &path, char &everyone) {
  // Set ahead of the service check, so the folder is reported as not open to everyone whenever
  // that cannot be confirmed.
  everyone = 0;
  if (m_fts.service == nullptr)
    return;
  WCHAR buffer[kPathChars] = {};
  // If the folder cannot be read the caller's path stays, but the question about everyone below is
  // still asked.
  if (SUCCEEDED(m_fts.service->getSharedFolder(short(kPathChars), reinterpret_cast<short *>(buffer)))) {
    buffer[kPathChars - 1] = 0;
    path = GSI_narrow(buffer);
  }
  char answer = 0;
  m_fts.service->isFolderSharedWithEveryone(&answer);
  // Only an exact 1 means everyone, in contrast to the compression flag above, where any nonzero
  // answer means on.
  if (answer == 1)
    everyone = 1;
}

void CGSI::setSharedFolder(const CString &path, int everyone) {
  if (m_fts.service == nullptr)
    return;
  // An empty path keeps the current folder. The flag below has no such value: it is sent on every
  // call, and -1 would be sent as 0.
  if (!path.IsEmpty())
    m_fts.service->setSharedFolder(GSI_CWideText(path).get());
  m_fts.service->setFolderSharedWithEveryone(everyone == 1 ? 1 : 0);
}

void CGSI::enablePrinterSharing(const CString &defaultPrinter) {
  if (m_pss.service != nullptr)
    m_pss.service->enableWith(GSI_CWideText(defaultPrinter).get());
}

void CGSI::disablePrinterSharing() {
  if (m_pss.service != nullptr)
    m_pss.service->disableSharing();
}

void CGSI::getPrinterSharingOptions(char &everyone, int &timeout) {
  everyone = 0;
  if (m_pss.service == nullptr)
    return;
  char answer = 0;
  // Both S_OK and an exact 1 are required, so a failure reads as restricted. The timeout below is
  // fetched separately and does not depend on this answer.
  if (m_pss.service->getShareWithEveryone(&answer) == S_OK && answer == 1)
    everyone = 1;
  m_pss.service->getTimeoutValue(&timeout);
}

void CGSI::setPrinterRequestTimeout(int timeout) {
  if (m_pss.service != nullptr)
    m_pss.service->setTimeoutValue(timeout);
}

void CGSI::setPrinterShareWithEveryone(int everyone) {
  if (m_pss.service != nullptr)
    m_pss.service->setShareWithEveryone(everyone == 1 ? 1 : 0);
}

void CGSI::setDefaultPrinter(const CString &printer) {
  if (m_pss.service != nullptr)
    m_pss.service->setDefaultPrinter(GSI_CWideText(printer).get());
}

CString CGSI::getDefaultPrinter() {
  CString name;
  LPWSTR answer = nullptr;
  // A missing service and a failed call both return the empty name, so the caller cannot tell them
  // from a printer with no name.
  if (m_pss.service == nullptr || FAILED(m_pss.service->getDefaultPrinter(&answer)))
    return name;
  // Converted first and freed second, as the conversion reads the service's buffer.
  name = GSI_narrow(answer);
  CoTaskMemFree(answer);
  return name;
}

bool CGSI::getPrinterACL(CUserInfoList &acl) {
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  if (m_pss.service == nullptr || FAILED(m_pss.service->getACL(&count, &entries)))
    return false;
  GSI_takeAcl(entries, count, acl);
  return true;
}

void CGSI::setPrinterACL(const CUserInfoList &acl) {
  std::vector<LUM_MMS_TACLEntry> entries;
  // GSI_makeAcl() runs only if the service exists, and the list is sent only if it could be built
  // completely; otherwise the service's current list stays.
  if (m_pss.service != nullptr && GSI_makeAcl(acl, entries))
    m_pss.service->setACL(int(entries.size()), entries.data());
}

void CGSI::getPrintableFileTypes(CList<CString, LPCTSTR> &types) {
  int count = 0;
  LPWSTR *list = nullptr;
  // After a failure the caller's list of types is left as it was.
  if (m_pss.service == nullptr || FAILED(m_pss.service->getSupportedFileTypes(&count, &list)))
    return;
  GSI_takeTexts(list, count, types);
}

void CGSI::replyPrintRequest(UINT transaction, NEB_PSS_EUserReply reply) {
  if (m_pss.service != nullptr)
    m_pss.service->replyRequest(transaction, reply);
}

void CGSI::cancelPrintRequest(UINT transaction) {
  if (m_pss.service != nullptr)
    m_pss.service->cancel(transaction);
}

void CGSI::enableCalendarSharing() {
  if (m_pds.service != nullptr)
    m_pds.service->enableCalendarSharing();
}

void CGSI::disableCalendarSharing() {
  if (m_pds.service != nullptr)
    m_pds.service->disableCalendarSharing();
}

void CGSI::getCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek &day) {
  // Without the service the day keeps the caller's value, so it should be set to a default before
  // the call.
  if (m_pds.service != nullptr)
    m_pds.service->getCalendarFirstDayOfWeek(&day);
}

void CGSI::getCalendarOptions(char &everyone, NEB_PDS_EFirstDayOfWeek &day) {
  // The safe default for the flag is set before the service check, while the day is left alone
  // there. A caller needs its own starting value for the day but not for the flag.
  everyone = 0;
  if (m_pds.service == nullptr)
    return;
  char answer = 0;
  if (m_pds.service->getCalendarShareWithEveryone(&answer) == S_OK && answer == 1)
    everyone = 1;
  m_pds.service->getCalendarFirstDayOfWeek(&day);
}

void CGSI::setCalendarOptions(int everyone, NEB_PDS_EFirstDayOfWeek day) {
  if (m_pds.service == nullptr)
    return;
  // Both options are sent on every call. No value means "leave as it is", so a caller changing one
  // must pass the current value of the other, which getCalendarOptions() supplies.
  m_pds.service->setCalendarShareWithEveryone(everyone == 1 ? 1 : 0);
  m_pds.service->setCalendarFirstDayOfWeek(day);
}

bool CGSI::getCalendarACL(CUserInfoList &acl) {
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  // False leaves the caller's list untouched, as with the lists for the shared folder and the
  // printers.
  if (m_pds.service == nullptr || FAILED(m_pds.service->getCalendarACL(&count, &entries)))
    return false;
  GSI_takeAcl(entries, count, acl);
  return true;
}

void CGSI::setCalendarACL(const CUserInfoList &acl) {
  std::vector<LUM_MMS_TACLEntry> entries;
  if (m_pds.service != nullptr && GSI_makeAcl(acl, entries))
    m_pds.service->setCalendarACL(int(entries.size()), entries.data());
}

void CGSI::startNewCalendarSession(const CList<UINT, UINT> &users) {
  std::vector<unsigned int> handles = GSI_handles(users);
  // The handles are a local copy that lasts until the call returns, so the service is given a
  // plain array and not the caller's linked list.
  if (m_pds.service != nullptr)
    m_pds.service->startNewCalendarSession(short(handles.size()), handles.data());
}

void CGSI::addUsersToCalendarSession(const CList<UINT, UINT> &users) {
  std::vector<unsigned int> handles = GSI_handles(users);
  if (m_pds.service != nullptr)
    m_pds.service->addUsersToCalendarSession(short(handles.size()), handles.data());
}

void CGSI::removeUsersFromCalendarSession(const CList<UINT, UINT> &users) {
  std::vector<unsigned int> handles = GSI_handles(users);
  // Only the users named here are passed on; ending the session as a whole is a separate call,
  // closeCalendarSession().
  if (m_pds.service != nullptr)
    m_pds.service->removeUsersFromCalendarSession(short(handles.size()), handles.data());
}

void CGSI::closeCalendarSession() {
  if (m_pds.service != nullptr)
    m_pds.service->closeCalendarSession();
}

HRESULT CGSI::requestFreeBusyTime(SYSTEMTIME start, SYSTEMTIME end) {
  // Without the service the result is 0, the same as S_OK, so a success code alone does not prove
  // that a request went out.
  return m_pds.service != nullptr ? m_pds.service->requestFreeBusyTime(start, end) : 0;
}

void CGSI::replyMeetingRequest(UINT appointment, NEB_PDS_EMeetingRequestReply reply) {
  if (m_pds.service != nullptr)
    m_pds.service->replyMeetingRequest(appointment, reply);
}

void CGSI::transferVCardFromContact(unsigned char *data, unsigned int length, unsigned int transfer) {
  if (m_pds.service != nullptr)
    m_pds.service->createAndTransferVCardFromContact(data, length, transfer);
}
