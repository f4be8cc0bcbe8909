// Facade calls to the file transfer, printer sharing and calendar services. Every file name
// travels in a wide buffer of 260 characters; a name that does not fit fails the call before
// anything is sent, rather than naming another file.
#include "CGSI.h"

#include "GSI_Convert.h"

namespace {
const size_t kPathChars = 260;

// Adds the names in list order and stops at the first one refused. Names added before it stay in
// the buffers, so a caller must drop the whole set on false. An empty list gives true.
bool pathBuffers(const CStringArray &files, GSI_CNameBuffers &buffers) {
  for (INT_PTR i = 0; i < files.GetSize(); ++i)
    if (!buffers.add(const_cast<CStringArray &>(files)[i]))
      return false;
  return true;
}
} // namespace

bool CGSI::startFileTransaction(const CList<UINT, UINT> &recipients, const CStringArray &files,
                                const CString &message, UINT &transaction) {
  if (m_fts.service == nullptr)
    return false;
  // Cleared before the names are checked, so a name that does not fit leaves 0 here. Without a
  // service the caller's value stays as it was.
  transaction = 0;
  GSI_CNameBuffers buffers(kPathChars);
  if (!pathBuffers(files, buffers))
    return false;
  std::vector<unsigned int> handles = GSI_handles(recipients);
  unsigned int made = 0;
  // The temporary wide text lives until the end of this full expression, so its pointer stays
  // valid for the whole call but not beyond it.
  HRESULT result = m_fts.service->startTransaction(short(handles.size()), handles.data(), short(buffers.count()),
                                                   buffers.pointers(), GSI_CWideText(message).get(), &made);
  transaction = made;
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
  if (m_fts.service == nullptr || !GSI_copyName(newName, buffer, kPathChars))
    return false;
  return SUCCEEDED(m_fts.service->handleFileSaveAs(transaction, buffer));
}

// Each setting is optional: an empty folder or a value of -1 leaves that one unchanged. For
// compression and emailOption any positive number means on, so 5 is sent as 1 and 0 as 0.
void CGSI::setFileTransferOptions(const CString &folder, int compression, int timeout, int emailOption) {
  if (m_fts.service == nullptr)
    return;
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
  // Only exactly 1 asks for folders alone; 2 is sent as 0, unlike the switches of
  // setFileTransferOptions, where any positive value counts.
  return SUCCEEDED(m_fts.service->getSharedFileList(peer, buffer, foldersOnly == 1 ? 1 : 0));
}

bool CGSI::getSharedFiles(UINT &peer, const CList<CString, LPCTSTR> &files) {
  // An empty selection fails here, so no request without names reaches the service.
  if (m_fts.service == nullptr || files.GetCount() < 1)
    return false;
  GSI_CNameBuffers buffers(kPathChars);
  auto &list = const_cast<CList<CString, LPCTSTR> &>(files);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;)
    if (!buffers.add(list.GetNext(at)))
      return false;
  // The cast changes only the pointer type: the service declares the names as short, which is 16
  // bits wide like WCHAR on Windows.
  return SUCCEEDED(m_fts.service->getSharedFiles(peer, short(buffers.count()), reinterpret_cast<short **>(buffers.pointers())));
}

bool CGSI::checkTransferInProgress() {
  char running = 0;
  // The comparison with S_OK is stricter than SUCCEEDED: another success code such as S_FALSE also
  // reads as no transfer. The two enabled queries below follow the same rule.
  return m_fts.service != nullptr && m_fts.service->checkTransferInProgress(&running) == S_OK && running == 1;
}

void CGSI::getSharedFolderACL(CUserInfoList &acl) {
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  // On failure the caller's list is left as it was, so an empty list passed in does not tell a
  // failure from an empty ACL.
  if (m_fts.service == nullptr || FAILED(m_fts.service->getSharedFolderACL(&count, &entries)))
    return;
  GSI_takeAcl(entries, count, acl);
}

void CGSI::setSharedFolderACL(const CUserInfoList &acl) {
  std::vector<LUM_MMS_TACLEntry> entries;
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
  // Names are appended, so entries already in the caller's list remain. The null test covers a
  // successful call that returned no array.
  for (int i = 0; list != nullptr && i < count; ++i)
    printers.AddTail(GSI_narrow(list[i].wszName));
  // The array comes from the service and is released here with the COM task allocator, which
  // accepts null; the names were converted before this point.
  CoTaskMemFree(list);
}

// Returns 0 for success, -1 without a service, E_INVALIDARG for a name that does not fit, or else
// the service's failure code. The first two failures leave the transaction untouched.
int CGSI::sendPrintRequest(UINT peer, const CStringArray &files, UINT &transaction) {
  if (m_pss.service == nullptr)
    return -1;
  GSI_CNameBuffers buffers(kPathChars);
  if (!pathBuffers(files, buffers))
    return E_INVALIDARG;
  unsigned int made = 0;
  HRESULT result = m_pss.service->sendRequest(peer, int(buffers.count()), buffers.pointers(), &made);
  transaction = made;
  return FAILED(result) ? int(result) : 0;
}

bool CGSI::isCalendarEnabled() {
  char enabled = 0;
  return m_pds.service != nullptr && m_pds.service->isCalendarEnabled(&enabled) == S_OK && enabled == 1;
}

bool CGSI::sendMeetingRequest(NEB_PDS_TMeetingRequest &request, CList<UINT, UINT> &dndUsers) {
  if (m_pds.service == nullptr)
    return false;
  short count = 0;
  unsigned int *users = nullptr;
  HRESULT result = m_pds.service->sendMeetingRequest(&request, &count, &users);
  // The users are taken before the result is examined, so a failed call can fill the list too.
  // Starting from 0 and null keeps the arguments defined if the service writes nothing.
  GSI_takeHandles(users, count, dndUsers);
  return SUCCEEDED(result);
}
