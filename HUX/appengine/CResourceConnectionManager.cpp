/*
 * Keeps a list of connection requests in progress and settles each when its status record arrives.
 * connectToResource gets a transaction number from the resource manager, opens a pager under it
 * and stores both. onConnectStatus finds the entry by that number, removes it, and then either
 * opens the folder or writes the outcome into the pager.
 */
#include "CResourceConnectionManager.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CPagerManager.h"
#include "CfrmMain.h"
#include "CfrmPager.h"
#include "GSI_Text.h"
#include "resource.h"

#include <shellapi.h>

#include <memory>
#include <new>

CResourceConnectionManager *CResourceConnectionManager::s_pInstance = nullptr;

CResourceConnectionManager *CResourceConnectionManager::getInstance() {
  // Null is returned if the allocation fails. After release the next call builds a new manager
  // with no pending requests.
  if (s_pInstance == nullptr)
    s_pInstance = new (std::nothrow) CResourceConnectionManager();
  return s_pInstance;
}

void CResourceConnectionManager::release() {
  // The shared pointer is cleared before the delete, so getInstance cannot hand out an object that
  // is being destroyed.
  CResourceConnectionManager *instance = s_pInstance;
  s_pInstance = nullptr;
  delete instance;
}

CResourceConnectionManager::CResourceConnectionManager() : m_uRMEvent(RegisterWindowMessageA("WM_RM_EVENT")) {}

// The pagers belong to the pager manager; only the records go.
CResourceConnectionManager::~CResourceConnectionManager() = default;

int CResourceConnectionManager::connectToResource(UINT peer, UINT resource, int shareType) {
  CGSI *gsi = CGSI::getInstance();
  LUM_MMS_IResourceMgr *manager = gsi != nullptr ? gsi->getResourceManager() : nullptr;
  if (manager == nullptr)
    return 0;
  LUM_MMS_TSharedResource info{};
  // Asked before connecting, because the pager shows the display name. A failure here returns with
  // no connection begun.
  HRESULT result = manager->getPeerResourceInfo(peer, resource, &info);
  if (FAILED(result))
    return int(result);
  char connected = 0;
  unsigned int transaction = 0;
  result = manager->connectToResource(peer, resource, &connected, &transaction);
  if (FAILED(result))
    return int(result);
  CfrmPager *shown = nullptr;
  if (CPagerManager *pagers = CPagerManager::getInstance())
    shown = pagers->showConnectResource(shareType, GSI_narrow(info.wszDisplayName), transaction, int(peer));
  // The pager may be null, if none was made or it is of another class. The request is stored even
  // so, since a folder must still open when its status arrives.
  TConnectRequest request{peer, transaction, resource, shareType, dynamic_cast<CfrmPagerProgress *>(shown)};
  m_requests.add(request);
  return m_requests.getNumberOfElements();
}

namespace {
// The text a failed connection shows; 0 for success.
UINT connectFailureText(int status) {
  switch (status) {
  case LUM_MMS_EResourceConnStatus_ACCESS_DENIED:
    return IDS_RC_ACCESS_DENIED;
  case LUM_MMS_EResourceConnStatus_PEER_OFFLINE:
    return IDS_RC_PEER_OFFLINE;
  case LUM_MMS_EResourceConnStatus_CREDENTIAL_CONFLICT:
    return IDS_RC_CREDENTIAL_CONFLICT;
  case LUM_MMS_EResourceConnStatus_WINDOWS_ACCESS_DENIED:
    return IDS_RC_WINDOWS_ACCESS_DENIED;
  case LUM_MMS_EResourceConnStatus_IPSEC_ERROR:
    return IDS_RC_IPSEC_ERROR;
  // Statuses without a text of their own share the general error.
  default:
    return IDS_RC_ERROR;
  }
}
} // namespace

void CResourceConnectionManager::onConnectStatus(CConnectStatusRecord *record) {
  std::unique_ptr<CConnectStatusRecord> owned(record);
  if (record == nullptr)
    return;
  int index = 0;
  while (index < m_requests.getNumberOfElements() && m_requests[index].hTransaction != record->m_hTransaction)
    ++index;
  if (index == m_requests.getNumberOfElements())
    return; // not a transaction of ours, or already answered
  // Copied because the next line removes the element. Removing it before any further step means
  // that a second record for the same transaction finds nothing and is dropped.
  TConnectRequest request = m_requests[index];
  m_requests.removeElementAt(index);
  CPagerManager *pagers = CPagerManager::getInstance();
  if (pagers != nullptr)
    pagers->finishPager(EPagerKind_CONNECTRESOURCE, request.hTransaction);
  int status = int(record->m_eStatus);
  UINT text = 0;
  if (status == LUM_MMS_EResourceConnStatus_SUCCESS && request.eShareType == 0) {
    if (pagers != nullptr)
      pagers->closePagersFor(EPagerKind_CONNECTRESOURCE, request.hTransaction);
    openConnectedResource(record->m_hPeer, record->m_hResource);
    // The peer's list of resources is shown anew, as after a change of its shares.
    CAppEngine *engine = CAppEngine::getInstance();
    // Posted and not sent, so the engine window handles it after this method has returned.
    if (engine != nullptr && ::IsWindow(engine->GetSafeHwnd()))
      ::PostMessageA(engine->GetSafeHwnd(), m_uRMEvent, WPARAM(record->m_hPeer), 1);
    return;
  }
  // Reached by a connected printer and by every failure; a connected folder has returned above.
  text = status == LUM_MMS_EResourceConnStatus_SUCCESS ? IDS_RC_PRINTER_ADDED : connectFailureText(status);
  // The pager may be gone already (closed by the user, or never made).
  if (pagers != nullptr && request.pager != nullptr &&
      pagers->findPager(EPagerKind_CONNECTRESOURCE, request.hTransaction) == request.pager)
    request.pager->setMessageText(engineString(text), -1, TRUE);
}

void CResourceConnectionManager::openConnectedResource(UINT peer, UINT resource) {
  CGSI *gsi = CGSI::getInstance();
  LUM_MMS_IResourceMgr *manager = gsi != nullptr ? gsi->getResourceManager() : nullptr;
  LUM_MMS_TConnectedResource info{};
  // Without a manager or the details there is no path to open, and the method returns without a
  // message.
  if (manager == nullptr || FAILED(manager->getConnectedResourceInfo(peer, resource, &info)))
    return;
  // The connected share's local path, given whole as the one thing to open.
  CString path = GSI_narrow(info.wszDrive);
  CfrmMain *main = CfrmMain::getInstance();
  HWND owner = main != nullptr ? main->GetSafeHwnd() : nullptr;
  HINSTANCE opened = ::ShellExecuteA(owner, "open", path, nullptr, nullptr, SW_SHOW);
  // ShellExecuteA returns a number dressed as a handle: values above 32 mean success, so 2 shows
  // the error box and 42 does not.
  if (reinterpret_cast<INT_PTR>(opened) <= 32)
    ::MessageBoxA(owner, engineString(IDS_RC_NETWORK_ERROR_TEXT), engineString(IDS_RC_NETWORK_ERROR_CAPTION),
                  MB_OK | MB_ICONERROR);
}
