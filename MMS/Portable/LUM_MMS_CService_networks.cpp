// Saved networks: the current network (preference "Network"), the list of recent ones, and
// the fixed answers to network invitations, which this build does not take part in.
#include "LUM_MMS_CService.h"

#include "MMS_CNetworkStore.h"
#include "MMS_CPeerReader.h"
#include "MMS_Text.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

namespace {
// Codes of an invitation reply.
const unsigned char kReplyRefused = 1;   // the invited device refused
const unsigned char kReplyWithdrawn = 3; // the inviting device withdraws
const unsigned char kReplyNotTaking = 5; // this device takes no part in invitations

HRESULT storeFailure(int code) { return code == 0 ? S_OK : comServiceFailure(code); }
} // namespace

// The caller owns the result: the array and each string in it are task memory, to be released with
// CoTaskMemFree. With no store or no saved names the call succeeds with size 0 and a null array.
// On E_OUTOFMEMORY the array pointer is null and *pSize is left as it was.
STDMETHODIMP LUM_MMS_CService::getNetworkList(int *pSize, LPWSTR **ppNetworks) {
  if (pSize == nullptr || ppNetworks == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *ppNetworks = nullptr;
  std::vector<LUM_CString> names;
  if (m_pNetworkStore != nullptr)
    m_pNetworkStore->getNames(names);
  if (!names.empty()) {
    auto *list = static_cast<LPWSTR *>(CoTaskMemAlloc(sizeof(LPWSTR) * names.size()));
    if (list == nullptr)
      return E_OUTOFMEMORY;
    for (size_t i = 0; i < names.size(); ++i) {
      list[i] = mms::taskString(names[i]);
      if (list[i] == nullptr) {
        // If the third string fails (i is 2), entries 0 and 1 are released and then the array, so
        // the caller never gets a partly filled list.
        for (size_t j = 0; j < i; ++j)
          CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *ppNetworks = list;
  }
  *pSize = int(names.size());
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getMaxNetworks(int *pNumNetworks) {
  if (pNumNetworks == nullptr)
    return E_POINTER;
  *pNumNetworks = MMS_CNetworkStore::MAX_NETWORKS;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getMaxNetworkNameLength(int *pNetworkNameLength) {
  if (pNetworkNameLength == nullptr)
    return E_POINTER;
  *pNetworkNameLength = MMS_CNetworkStore::MAX_NAME_LENGTH;
  return S_OK;
}

// Users of the same network see each other's real status; others see what the user shows.
// Only peers online now are looked at: an offline record keeps showing offline.
void LUM_MMS_CService::recomputeShownStatus(const LUM_CString &oldNetwork, const LUM_CString &newNetwork) {
  if (m_pMemberStore == nullptr)
    return;
  std::vector<LUM_MMS_TUserInfo> online;
  m_pMemberStore->listOnlineMembers(online);
  for (LUM_MMS_TUserInfo &record : online) {
    LUM_CString network = mms::fromWide(record.wszNetworkName);
    // A peer without a network must not match an empty old or new name, which here means having no
    // current network.
    if (network.isEmpty())
      continue;
    bool hides = record.ePublicStatus == LUM_MMS_EPublicStatus_DND || record.ePublicStatus == LUM_MMS_EPublicStatus_OFFLINE;
    if (!hides)
      continue;
    // Take a peer on "Lab" whose public status is DND: when this user leaves "Lab" the peer is
    // shown as DND, and when this user joins "Lab" its real status appears. Peers on a third
    // network keep what they show. The two names differ here, because setCurrentNetwork returns
    // early when they are equal.
    LUM_MMS_EUserStatus shown = record.eStatus;
    if (network.stricmp(oldNetwork) == 0)
      shown = record.ePublicStatus == LUM_MMS_EPublicStatus_DND ? LUM_MMS_EUserStatus_DND : LUM_MMS_EUserStatus_OFFLINE;
    else if (network.stricmp(newNetwork) == 0)
      shown = record.eRealStatus;
    if (shown == record.eStatus)
      continue;
    record.eStatus = shown;
    m_pMemberStore->updateMember(record);
    Fire_onRemoteUserUpdate(&record, 0);
  }
}

STDMETHODIMP LUM_MMS_CService::setCurrentNetwork(LPWSTR pNetworkName) {
  ObjectLock lock(this);
  LUM_CString name = mms::fromWide(pNetworkName);
  if (name.stricmp(m_cNetworkName) == 0)
    return S_OK;
  // The store comes first: if it refuses the name, the preference, the current name and the peers'
  // shown status are all still unchanged. An empty name means leaving the network and is not added
  // to the list.
  if (!name.isEmpty() && m_pNetworkStore != nullptr) {
    int result = m_pNetworkStore->addName(name);
    if (result != 0)
      return comServiceFailure(result);
  }
  LUM_CString oldNetwork = m_cNetworkName;
  recomputeShownStatus(oldNetwork, name);
  m_pMMSPrefs->setPreference(_T("Network"), name);
  m_cNetworkName = name;
  Fire_onNetworkChanged(name);
  announce();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getCurrentNetwork(LPWSTR *pNetworkName) {
  if (pNetworkName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pNetworkName = mms::taskString(m_cNetworkName);
  return *pNetworkName != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP LUM_MMS_CService::renameNetwork(LPWSTR pOldNetworkName, LPWSTR pNewNetworkName) {
  ObjectLock lock(this);
  if (m_pNetworkStore == nullptr)
    return S_OK;
  LUM_CString oldName = mms::fromWide(pOldNetworkName);
  LUM_CString newName = mms::fromWide(pNewNetworkName);
  int result = m_pNetworkStore->renameName(oldName, newName);
  if (result != 0)
    return storeFailure(result);
  // Renaming the current network is also a change of network, so the preference, the peers' status
  // and the clients follow through setCurrentNetwork. That call takes the object lock again on
  // this thread, so the lock has to stay re-entrant.
  if (oldName.stricmp(m_cNetworkName) == 0)
    return setCurrentNetwork(pNewNetworkName);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::removeNetwork(LPWSTR pNetworkName) {
  ObjectLock lock(this);
  if (m_pNetworkStore == nullptr)
    return S_OK;
  LUM_CString name = mms::fromWide(pNetworkName);
  int result = m_pNetworkStore->removeName(name);
  if (result != 0)
    return storeFailure(result);
  if (name.stricmp(m_cNetworkName) == 0) {
    // setCurrentNetwork takes a non-const string, hence a local array holding only the terminator.
    // The empty name skips addName, so the entry just removed does not come back.
    WCHAR none[1] = {0};
    return setCurrentNetwork(none);
  }
  return S_OK;
}

// This build takes no part in network invitations: the methods change nothing.
STDMETHODIMP LUM_MMS_CService::getNetworkInvitationTimeout(int *) {
  ObjectLock lock(this);
  return S_OK;
}
STDMETHODIMP LUM_MMS_CService::setNetworkInvitationTimeout(int) {
  ObjectLock lock(this);
  return S_OK;
}
STDMETHODIMP LUM_MMS_CService::inviteToNetwork(unsigned int, LPWSTR, unsigned int *) {
  ObjectLock lock(this);
  return S_OK;
}
STDMETHODIMP LUM_MMS_CService::controlNetworkInvitation(unsigned int, unsigned int, LUM_MMS_ENetworkCodes) {
  ObjectLock lock(this);
  return S_OK;
}

// A message is read in the reverse order of its pushes, so the type goes in last and the code
// first. receiveNetworkInvitationReply pops the zero byte, the invitation number and then the
// code; a change here must be mirrored there.
void LUM_MMS_CService::sendInvitationReply(LUM_VREN_HUid huid, unsigned int invitation, unsigned char code) {
  LUM_CMessage reply;
  reply.pushByte(code);
  reply.pushUnsigned(invitation);
  reply.pushByte(0);
  reply.pushInt(MMS_EMsgType_NETWORK_INVITATION_REPLY);
  VREN_IMiddleware::get()->sendMsg(this, huid, LUM_VREN_EServiceIds_MMS, reply);
}

void LUM_MMS_CService::receiveNetworkInvitation(LUM_VREN_HUid huid, LUM_CMessage &body) {
  MMS_CPeerReader in(body);
  unsigned int invitation = in.popUnsigned();
  if (in.ok())
    sendInvitationReply(huid, invitation, kReplyNotTaking);
}

void LUM_MMS_CService::receiveNetworkInvitationReply(LUM_VREN_HUid huid, LUM_CMessage &body) {
  MMS_CPeerReader in(body);
  in.popByte();
  unsigned int invitation = in.popUnsigned();
  unsigned char code = in.popByte();
  // Only a refusal is answered. The replies sent from here carry 5 or 3, neither of which is 1, so
  // two devices running this code cannot keep answering each other.
  if (in.ok() && code == kReplyRefused)
    sendInvitationReply(huid, invitation, kReplyWithdrawn);
}

void LUM_MMS_CService::Fire_onNetworkChanged(const LUM_CString &network) {
  // The sinks share this one copy, which lives only until FireEach has returned.
  std::u16string text(static_cast<const WCHAR *>(network.wc_str()));
  FireEach<_LUM_MMS_IServiceEvents>(
      [&](_LUM_MMS_IServiceEvents *sink) { return sink->onNetworkChanged(text.data()); });
}
