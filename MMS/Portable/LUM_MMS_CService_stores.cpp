// The service's own stores besides the member store (saved networks, the own vCard), the
// authentication transactions they outlive, and the dispatch of the membership messages
// other than user information.
#include "LUM_MMS_CService.h"

#include "LUM_CError.h"
#include "MMS_CNetworkStore.h"
#include "MMS_CVCardStore.h"
#include "MMS_TAuthTransaction.h"

namespace {
const TCHAR kFile[] = _T("MMS/Portable/LUM_MMS_CService");
const TCHAR kClass[] = _T("LUM_MMS_CService");

// Both callers report under the same method name and line, so only the text tells which store
// failed.
void reportStoreFailure(int result, const TCHAR *text) {
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("FinalConstruct"), result, 0, text, 0);
}
} // namespace

// A failed store is reported and kept: its pointer stays set, so later code that tests only for
// null still calls it. A failure of the network store does not keep the vCard store from being
// initialized.
void LUM_MMS_CService::initializeOwnStores() {
  m_pNetworkStore = MMS_CNetworkStore::getInstance();
  int result = m_pNetworkStore->initialize();
  if (result != 0)
    reportStoreFailure(result, _T("failed to initialize network store"));
  m_pVCardStore = MMS_CVCardStore::getInstance();
  result = m_pVCardStore->initialize();
  if (result != 0)
    reportStoreFailure(result, _T("failed to initialize vCard store"));
}

// The authentication transactions go first, while both stores still exist. Setting the pointers to
// null makes a second call skip the shutdowns.
void LUM_MMS_CService::releaseOwnStores() {
  releaseAuthTransactions();
  if (m_pNetworkStore != nullptr) {
    MMS_CNetworkStore::shutdown();
    m_pNetworkStore = nullptr;
  }
  if (m_pVCardStore != nullptr) {
    MMS_CVCardStore::shutdown();
    m_pVCardStore = nullptr;
  }
}

// The body goes to one handler, chosen by type. A type without a case is dropped with no report,
// so a new message needs its own case here.
void LUM_MMS_CService::receiveOtherMessage(LUM_VREN_HUid huid, int type, LUM_CMessage &body, bool) {
  switch (type) {
  case MMS_EMsgType_NETWORK_INVITATION:
    receiveNetworkInvitation(huid, body);
    break;
  case MMS_EMsgType_NETWORK_INVITATION_REPLY:
    receiveNetworkInvitationReply(huid, body);
    break;
  case MMS_EMsgType_AUTH_START:
    receiveAuthStart(huid, body);
    break;
  case MMS_EMsgType_MANUAL_AUTH:
    receiveManualAuth(huid, body);
    break;
  case MMS_EMsgType_USER_ATTRIBUTES:
    receiveUserAttributes(huid, body);
    break;
  default:
    break;
  }
}
