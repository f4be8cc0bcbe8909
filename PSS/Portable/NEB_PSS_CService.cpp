// The service object: start and end, settings, the events it fires, and the dispatch of
// peer messages and transfers to the sending and the printing side.
#include "NEB_PSS_CService.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "PSS_Text.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <cstring>

namespace {
const TCHAR *const kFile = _T("NEB_PSS_CService.cpp");
const TCHAR *const kClass = _T("NEB_PSS_CService");

void trace(unsigned int mask, int line, const TCHAR *method, const TCHAR *text) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, 2, kFile, line, kClass, method, text);
}

#ifndef MARVANE_HANDHELD
const TCHAR *flag(char value) { return value ? _T("1") : _T("0"); }
#endif

// A copy of the text for the caller, freed with CoTaskMemFree.
LPWSTR allocatedCopy(const LUM_CString &text) {
  std::u16string wide = PSS_wide(text);
  LPWSTR copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
  if (copy != nullptr) {
    wide.copy(copy, wide.size());
    copy[wide.size()] = 0;
  }
  return copy;
}
} // namespace

const TCHAR *const NEB_PSS_CService::kSupportedTypes[SUPPORTED_TYPES] = {
    _T(".doc"), _T(".xls"), _T(".ppt"), _T(".pdf"), _T(".txt"), _T(".psw"), _T(".html"), _T(".htm"), _T(".msg")};
const TCHAR *const NEB_PSS_CService::kACLName = _T("Printer Sharing ACL");

HRESULT NEB_PSS_CService::createMembership(LUM_MMS_IService **service) {
  return CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                          reinterpret_cast<void **>(service));
}

HRESULT NEB_PSS_CService::createFileTransfer(LUM_FTS_IService **service) {
  return CoCreateInstance(CLSID_LUM_FTS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_FTS_IService,
                          reinterpret_cast<void **>(service));
}

std::unique_ptr<PSS_IPrintServer> NEB_PSS_CService::createPrintServer() {
#ifdef MARVANE_HANDHELD
  return nullptr;
#else
  return PSS_IPrintServer::createSystemServer();
#endif
}

HRESULT NEB_PSS_CService::FinalConstruct() {
  trace(0x80, __LINE__, _T("FinalConstruct"), _T("initializing PSS"));
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  m_pPrefs.reset(new (std::nothrow) LUM_CPreferences(app, _T("PSS"), _T("")));
  if (!m_pPrefs)
    return E_OUTOFMEMORY;
  loadPreferences();
  // Without the file transfer service the jobs are sent compressed.
  if (FAILED(createFileTransfer(&m_pFileTransfer)))
    m_pFileTransfer.Release();
  if (FAILED(createMembership(&m_pMembership)) || !m_pMembership) {
    m_pMembership.Release();
    return NEB_PSS_E_NO_MEMBERSHIP;
  }
#ifndef MARVANE_HANDHELD
  m_pPrintServer = createPrintServer();
  if (!m_pPrintServer || !m_cWorker.start(m_pPrintServer.get(), this))
    return E_FAIL;
#endif
  if (VREN_IMiddleware::get()->registerService(this, LUM_VREN_EServiceIds_PSS) != 0)
    return NEB_PSS_E_REGISTRATION;
  m_bRegistered = true;
  m_pMembership->setPrinterSharingEnabled(m_bSharingEnabled);
  return S_OK;
}

// Also after a failed FinalConstruct: whatever it set up is undone, its registration first.
void NEB_PSS_CService::FinalRelease() {
  if (m_bRegistered)
    VREN_IMiddleware::get()->unregisterService(this);
  m_bRegistered = false;
  // The worker reports under the lock: it ends before the lock is taken here.
  m_cWorker.stop();
  ObjectLock lock(this);
  m_pFileTransfer.Release();
  m_pMembership.Release();
  m_pPrefs.reset();
  m_jobs.clear();
  m_printingJobs.clear();
  m_pPrintServer.reset();
}

// ---- settings ----

void NEB_PSS_CService::loadPreferences() {
  m_nTimeout = m_pPrefs->getPreference(_T("timeout"), _T("30"), true).getInt();
#ifndef MARVANE_HANDHELD
  m_bSharingEnabled = m_pPrefs->getPreference(_T("enabled"), _T("0"), true) == _T("1") ? 1 : 0;
  m_cPrinter = m_pPrefs->getPreference(_T("printer"), _T(""), true);
  m_bShareWithEveryone = m_pPrefs->getPreference(_T("shareWithEveryone"), _T("1"), true) == _T("1") ? 1 : 0;
#endif
}

void NEB_PSS_CService::savePreferences() {
  if (!m_pPrefs)
    return;
  m_pPrefs->setPreference(_T("timeout"), LUM_CString(m_nTimeout));
#ifndef MARVANE_HANDHELD
  m_pPrefs->setPreference(_T("enabled"), flag(m_bSharingEnabled));
  m_pPrefs->setPreference(_T("printer"), m_cPrinter);
  m_pPrefs->setPreference(_T("shareWithEveryone"), flag(m_bShareWithEveryone));
#endif
}

STDMETHODIMP NEB_PSS_CService::getTimeoutValue(int *pnValue) {
  if (pnValue == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pnValue = m_nTimeout;
  return S_OK;
}

STDMETHODIMP NEB_PSS_CService::setTimeoutValue(int nValue) {
  ObjectLock lock(this);
  m_nTimeout = nValue;
  savePreferences();
  return S_OK;
}

STDMETHODIMP NEB_PSS_CService::getSupportedFileTypes(int *pNumOfFileTypes, LPWSTR **pppwszFileTypes) {
  if (pNumOfFileTypes == nullptr || pppwszFileTypes == nullptr)
    return E_POINTER;
  *pNumOfFileTypes = 0;
  *pppwszFileTypes = nullptr;
  LPWSTR *types = static_cast<LPWSTR *>(CoTaskMemAlloc(SUPPORTED_TYPES * sizeof(LPWSTR)));
  if (types == nullptr)
    return E_OUTOFMEMORY;
  for (int i = 0; i < SUPPORTED_TYPES; ++i) {
    types[i] = allocatedCopy(LUM_CString(kSupportedTypes[i]));
    if (types[i] == nullptr) {
      for (int j = 0; j < i; ++j)
        CoTaskMemFree(types[j]);
      CoTaskMemFree(types);
      return E_OUTOFMEMORY;
    }
  }
  *pNumOfFileTypes = SUPPORTED_TYPES;
  *pppwszFileTypes = types;
  return S_OK;
}

bool NEB_PSS_CService::isSupportedType(const LUM_CString &path) {
  LUM_CString extension = path.getFileExt();
  extension.trim(_T(" \t"));
  extension.strlwr();
  if (extension.isEmpty() || extension[0] != _T('.'))
    extension = LUM_CString(_T(".")) + extension;
  for (const TCHAR *type : kSupportedTypes)
    if (extension == type)
      return true;
  return false;
}

// ---- the printing side's settings (desktop build) ----

#ifdef MARVANE_HANDHELD
STDMETHODIMP NEB_PSS_CService::enableWith(LPWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::disableSharing() { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::isEnabled(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::setDefaultPrinter(LPWSTR) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::getDefaultPrinter(LPWSTR *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::getPrinters(int *, NEB_PSS_TPrinter **) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::getShareWithEveryone(char *) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::setShareWithEveryone(char) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::getACL(int *, LUM_MMS_TACLEntry **) { return E_NOTIMPL; }
STDMETHODIMP NEB_PSS_CService::setACL(int, LUM_MMS_TACLEntry *) { return E_NOTIMPL; }
#else
// Sharing is switched on with the printer the peers' jobs go to ("" for the default one) and
// published to the peers through the membership service.
STDMETHODIMP NEB_PSS_CService::enableWith(LPWSTR pwszDefaultPrinter) {
  ObjectLock lock(this);
  m_cPrinter = PSS_text(pwszDefaultPrinter);
  m_bSharingEnabled = 1;
  savePreferences();
  if (m_pMembership)
    m_pMembership->setPrinterSharingEnabled(1);
  return S_OK;
}

STDMETHODIMP NEB_PSS_CService::disableSharing() {
  ObjectLock lock(this);
  m_bSharingEnabled = 0;
  savePreferences();
  if (m_pMembership)
    m_pMembership->setPrinterSharingEnabled(0);
  return S_OK;
}

STDMETHODIMP NEB_PSS_CService::isEnabled(char *pbEnabled) {
  if (pbEnabled == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pbEnabled = m_bSharingEnabled;
  return S_OK;
}

// The user's own default, as the print server keeps it; the printer must exist.
STDMETHODIMP NEB_PSS_CService::setDefaultPrinter(LPWSTR pwszPrinter) {
  std::string name = PSS_utf8(PSS_text(pwszPrinter));
  if (name.empty() || !m_pPrintServer)
    return E_INVALIDARG;
  bool known = false;
  for (const PSS_TCupsPrinter &printer : m_pPrintServer->printers())
    known = known || printer.name == name;
  if (!known)
    return E_INVALIDARG;
  return m_pPrintServer->setUserDefault(name) ? S_OK : E_FAIL;
}

STDMETHODIMP NEB_PSS_CService::getDefaultPrinter(LPWSTR *ppwszPrinter) {
  if (ppwszPrinter == nullptr)
    return E_POINTER;
  *ppwszPrinter = allocatedCopy(PSS_fromUtf8(m_pPrintServer ? m_pPrintServer->defaultPrinter() : std::string()));
  return *ppwszPrinter != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP NEB_PSS_CService::getPrinters(int *pSize, NEB_PSS_TPrinter **ppPrinters) {
  if (pSize == nullptr || ppPrinters == nullptr)
    return E_POINTER;
  *pSize = 0;
  *ppPrinters = nullptr;
  std::vector<PSS_TCupsPrinter> printers;
  if (m_pPrintServer)
    printers = m_pPrintServer->printers();
  if (printers.empty())
    return S_OK;
  auto *records = static_cast<NEB_PSS_TPrinter *>(CoTaskMemAlloc(printers.size() * sizeof(NEB_PSS_TPrinter)));
  if (records == nullptr)
    return E_OUTOFMEMORY;
  std::memset(records, 0, printers.size() * sizeof(NEB_PSS_TPrinter));
  for (size_t i = 0; i < printers.size(); ++i) {
    records[i].bDefault = printers[i].isDefault ? 1 : 0;
    std::u16string wide = PSS_wide(PSS_fromUtf8(printers[i].name));
    size_t count = std::min<size_t>(wide.size(), NEB_PSS_NAME_CHARS - 1);
    wide.copy(records[i].wszName, count);
  }
  *pSize = static_cast<int>(printers.size());
  *ppPrinters = records;
  return S_OK;
}

STDMETHODIMP NEB_PSS_CService::getShareWithEveryone(char *pbValue) {
  if (pbValue == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pbValue = m_bShareWithEveryone;
  return S_OK;
}

STDMETHODIMP NEB_PSS_CService::setShareWithEveryone(char bValue) {
  ObjectLock lock(this);
  m_bShareWithEveryone = bValue ? 1 : 0;
  savePreferences();
  return S_OK;
}

// A list that was never written is an empty one.
STDMETHODIMP NEB_PSS_CService::getACL(int *nEntries, LUM_MMS_TACLEntry **pEntries) {
  if (nEntries == nullptr || pEntries == nullptr)
    return E_POINTER;
  *nEntries = 0;
  *pEntries = nullptr;
  if (!m_pMembership)
    return E_FAIL;
  std::u16string name = PSS_wide(LUM_CString(kACLName));
  HRESULT result = m_pMembership->getACL(LUM_VREN_EServiceIds_PSS, name.data(), nEntries, pEntries);
  char exists = 0;
  if (FAILED(result) && SUCCEEDED(m_pMembership->doesACLExist(LUM_VREN_EServiceIds_PSS, name.data(), &exists)) &&
      !exists)
    return S_OK;
  return result;
}

STDMETHODIMP NEB_PSS_CService::setACL(int nEntries, LUM_MMS_TACLEntry *pEntries) {
  if (nEntries < 0 || (nEntries > 0 && pEntries == nullptr))
    return E_INVALIDARG;
  if (!m_pMembership)
    return E_FAIL;
  std::u16string name = PSS_wide(LUM_CString(kACLName));
  return m_pMembership->setACLContents(LUM_VREN_EServiceIds_PSS, name.data(), nEntries, pEntries);
}
#endif

// ---- events ----

void NEB_PSS_CService::fireStatus(unsigned int transaction, NEB_PSS_EPrintingStatus status, const LUM_CString &name,
                                  int index, unsigned int percent) {
  std::u16string wide = PSS_wide(name);
  FireEach<_NEB_PSS_IServiceEvents>([&](_NEB_PSS_IServiceEvents *sink) {
    return sink->onPrintingStatus(transaction, status, wide.data(), index, percent);
  });
}

void NEB_PSS_CService::fireEnd(unsigned int transaction, bool errors) {
  fireStatus(transaction, errors ? NEB_PSS_EPrintingStatus_FINISH_WITH_ERRORS : NEB_PSS_EPrintingStatus_FINISH,
             LUM_CString(), -1, 0);
}

int NEB_PSS_CService::send(LUM_VREN_HUid huid, const LUM_CMessage &message) {
  return VREN_IMiddleware::get()->sendMsg(this, huid, LUM_VREN_EServiceIds_PSS, message);
}

// ---- middleware callbacks ----

void NEB_PSS_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds, LUM_CMessage &message,
                                    bool peerAuthenticated) {
  if (!peerAuthenticated)
    return;
  int type = -1;
  if (PSS_readType(message, type) != 0)
    return;
  ObjectLock lock(this);
  switch (type) {
  case PSS_EMsgType_REPLY:
  case PSS_EMsgType_ACL_REFUSED:
  case PSS_EMsgType_FILE_TRANSFERRED:
  case PSS_EMsgType_PRINTING:
  case PSS_EMsgType_PRINT_COMPLETE:
  case PSS_EMsgType_PRINT_FAIL:
  case PSS_EMsgType_PEER_FILE_ERROR:
  case PSS_EMsgType_NEXT_FILE:
    receiveFromPrinter(huid, type, message);
    break;
  case PSS_EMsgType_CANCEL: {
    // Either side's job: the sender's own id names one job of the sender, so at most one of
    // this device's jobs can match it.
    unsigned int transaction = 0;
    if (PSS_readId(message, transaction) != 0)
      break;
    if (!receivePeerCancel(huid, transaction))
      receiveRequesterCancel(huid, transaction);
    break;
  }
  case PSS_EMsgType_REQUEST:
  case PSS_EMsgType_FILE_NOT_SENT:
  case PSS_EMsgType_JOB_DONE:
    receiveFromRequester(huid, type, message);
    break;
  default:
    break;
  }
}

void NEB_PSS_CService::onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  if (status != LUM_VREN_EUserStatus_GONE)
    return;
  ObjectLock lock(this);
  sendingPeerGone(huid);
  printingPeerGone(huid);
}

void NEB_PSS_CService::onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid, bool receiving, int,
                                            const LUM_CString &name, const LUM_CString &path, bool,
                                            LUM_VREN_EFtStatus status, float fraction, int &answer) {
  answer = 0;
  ObjectLock lock(this);
  if (receiving)
    receivingTransferStatus(transferHandle, huid, path, status, fraction, answer);
  else
    sendingTransferStatus(transferHandle, name, status, fraction);
}

STDMETHODIMP NEB_PSS_CService::cancel(unsigned int nTransactionId) {
  ObjectLock lock(this);
  if (findJob(nTransactionId) != nullptr)
    return cancelSending(nTransactionId);
  return cancelPrinting(nTransactionId);
}
