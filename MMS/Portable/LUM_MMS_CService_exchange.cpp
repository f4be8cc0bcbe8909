// The exchange of user information with the peers' membership services: INITIAL_INFO to
// each arriving peer, UPDATE_INFO on every change, and the reader of every membership
// message with its checks. A message that cannot be read whole, or whose values lie outside
// their enumerations, is dropped whole: nothing is stored and no event fires.
#include "LUM_MMS_CService.h"
#include "MMS_CResourceListThread.h"

#include "LUM_CError.h"
#include "MMS_Text.h"
#include "VREN_IMiddleware.h"

#include <algorithm>
#include <cstring>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/LUM_MMS_CService");
const TCHAR kClass[] = _T("LUM_MMS_CService");

void tracePeers(const TCHAR *method, const LUM_CString &text) {
  if ((LUM_CError::getCumulativeTraceMask() & LUM_MMS_TRACE_PEERS) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(LUM_MMS_TRACE_PEERS, 2, kFile, __LINE__, kClass, method, text);
}

// Pops of a peer's message that remember whether any of them failed.
class CheckedReader {
public:
  // Keeps a reference only, so the message must outlive the reader. Pops may go on after a
  // failure: the flag is not reset, and one look at ok() at the end covers all of them.
  explicit CheckedReader(LUM_CMessage &message) : m_message(message) {}
  // Both are needed: a value out of range sets only the flag, while the message itself reports no
  // error.
  bool ok() const { return m_bOk && m_message.error() == 0; }
  void fail() { m_bOk = false; }

  int popInt() {
    int value = m_message.popInt();
    check();
    return value;
  }
  unsigned char popByte() {
    // Tested before the pop, so a message that has run out gives 0 and marks the failure.
    if (m_message.size() == 0) {
      m_bOk = false;
      return 0;
    }
    return m_message.popByte();
  }
  LUM_CString popString() {
    LUM_CString text;
    if (m_message.popCString(text) != 0)
      m_bOk = false;
    return text;
  }
  // A raw block; an empty block is fine.
  void popBlock(NEB_CBuffer &block) {
    unsigned int count = 0;
    unsigned char *bytes = m_message.popDirty(count);
    check();
    // After a failure the caller's block stays as it was passed in.
    if (ok() && bytes != nullptr)
      block = NEB_CBuffer(bytes, count, true);
  }
  // An enumeration value, which must lie in [0, last].
  int popEnum(int last) {
    // A value out of range is still returned, so callers must ask ok() before they use it. With
    // last = 5, both -1 and 6 mark the message as broken.
    int value = popInt();
    if (value < 0 || value > last)
      m_bOk = false;
    return value;
  }
  int popByteEnum(int last) {
    // A byte cannot be negative, so the upper bound is enough.
    int value = popByte();
    if (value > last)
      m_bOk = false;
    return value;
  }

private:
  void check() {
    if (m_message.error() != 0)
      m_bOk = false;
  }

  LUM_CMessage &m_message;
  bool m_bOk = true;
};

// Major and minor are compared as numbers, major first: 1.9 does not reach 1.10, while 2.0 reaches
// 1.19.
bool versionAtLeast(const LUM_MMS_TServiceInfo &sender, int major, int minor) {
  return sender.nMajorVersion > major || (sender.nMajorVersion == major && sender.nMinorVersion >= minor);
}
} // namespace

// ---- writing ----

void LUM_MMS_CService::publishedResourceList(NEB_CBuffer &block, LUM_CString &text) {
  // The list is a bare top node without children, saved once as a block and once as text.
  // buildUserInfo sends both forms, which readUserInfo pops under separate version checks.
  NEB_CTextStore list(false);
  list.setTopNode(new NEB_CTextStoreNode(LUM_CString(_T("ResourceList"))));
  list.setWriteXML(true);
  list.saveToBuffer(block);
  list.saveToString(text);
}

// The fields go in backwards, since the reader pops the last one pushed first. The public status
// pushed at the end is thus read first, and calendar sharing last. Any change of order here needs
// the mirrored change in readUserInfo.
void LUM_MMS_CService::pushCommonA(LUM_CMessage &message) {
  message.pushByte(m_bCalendarSharingEnabled ? 1 : 0);
  message.pushByte(m_bInternetShared ? 1 : 0);
  message.pushInt(m_bNetMeetingInstalled ? 1 : 0);
  message.pushCString(m_cIPAddress);
  // Counts down so that the reader receives element 0 first.
  for (int element = 3; element >= 0; --element)
    message.pushInt(m_aAppVersion[element]);
  message.pushByte(static_cast<unsigned char>(m_eLanguage));
  message.pushByte(m_bUseCodeWord ? 1 : 0);
  message.pushByte(static_cast<unsigned char>(m_ePublicStatus));
}

// Pushed after pushCommonA and therefore read before it. This part carries the service table,
// whose entry for this service gives the version by which the reader decides what else to pop.
void LUM_MMS_CService::pushCommonB(LUM_CMessage &message, EMsgType type) {
  message.pushInt(m_bPrinterSharingEnabled ? 1 : 0);
  message.pushCString(m_cNetworkName);
  message.pushInt(m_bSharedFilesEnabled ? 1 : 0);
  message.pushInt(m_bEmailAvailable ? 1 : 0);
  // Each entry is pushed minor, major, flag, id and popped the other way round. The reader meets
  // the highest id first, so it files entries by id and not by position.
  for (int id = 0; id < LUM_VREN_SERVICE_SLOTS; ++id) {
    message.pushInt(m_serviceProfile[id].nMinorVersion);
    message.pushInt(m_serviceProfile[id].nMajorVersion);
    message.pushByte(m_serviceProfile[id].bServiceAvailable ? 1 : 0);
    message.pushInt(id);
  }
  message.pushInt(m_eStatus);
  message.pushInt(m_eDeviceType);
  message.pushCString(m_cPhoneNumber);
  message.pushCString(m_cEmailAddress);
  message.pushCString(m_cNotesUserName);
  message.pushCString(m_cComputerName);
  message.pushCString(m_cLoginName);
  message.pushCString(m_cFriendlyName);
  // The type must be the very last push: receiveMessage pops it first to choose the reader.
  message.pushInt(type);
}

// INITIAL_INFO holds more than UPDATE_INFO: the resource list and attributes at the bottom of the
// message, and two security bytes between the common parts. The receiver matters only for those
// bytes, which is why sendUpdate can pass no receiver and build one message for all peers.
void LUM_MMS_CService::buildUserInfo(LUM_CMessage &message, EMsgType type, LUM_VREN_HUid receiver) {
  if (type == MMS_EMsgType_INITIAL_INFO) {
    NEB_CBuffer resourceBlock;
    LUM_CString resourceText;
    publishedResourceList(resourceBlock, resourceText);
    NEB_CBuffer attributes;
    m_cLocalAttributes.saveToBuffer(attributes);
    std::memcpy(message.pushDirty(resourceBlock.getLength()), resourceBlock.getData(), resourceBlock.getLength());
    message.pushCString(resourceText);
    unsigned int count = attributes.getLength();
    unsigned char *room = message.pushDirty(count);
    // With no attributes an empty block is still pushed, so the reader finds the same layout.
    if (count > 0)
      std::memcpy(room, attributes.getData(), count);
  }
  pushCommonA(message);
  if (type == MMS_EMsgType_INITIAL_INFO) {
    VREN_IMiddleware *middleware = VREN_IMiddleware::get();
    bool trusted = false;
    // Tells the peer whether this side trusts its certificate. The peer reads it as its trustFlag
    // and combines it with its own verdict in applyIncomingSecurity.
    middleware->isInBandCertificateTrusted(receiver, trusted);
    message.pushByte(trusted ? 1 : 0);
    message.pushByte(static_cast<unsigned char>(middleware->getSecurityLevel()));
  }
  pushCommonB(message, type);
}

// Built anew for each peer, because the trust byte depends on who receives it.
void LUM_MMS_CService::sendInitialInfo(LUM_VREN_HUid huid) {
  LUM_CMessage message;
  buildUserInfo(message, MMS_EMsgType_INITIAL_INFO, huid);
  VREN_IMiddleware::get()->sendMsg(this, huid, LUM_VREN_EServiceIds_MMS, message);
}

// Local sinks are told first and even when there are no peers. onServiceRegistration calls this
// with the lock already held, so the lock must let the same thread enter again.
void LUM_MMS_CService::sendUpdate() {
  ObjectLock lock(this);
  LUM_MMS_TUserInfo local;
  if (SUCCEEDED(getUserInfo(&local)))
    Fire_onRemoteUserUpdate(&local, 0);
  if (m_remoteUserCache.empty())
    return;
  LUM_CMessage message;
  buildUserInfo(message, MMS_EMsgType_UPDATE_INFO, LUM_VREN_HUID_NONE);
  for (LUM_VREN_HUid huid : m_remoteUserCache)
    VREN_IMiddleware::get()->sendMsg(this, huid, LUM_VREN_EServiceIds_MMS, message);
}

// ---- middleware callbacks ----

bool LUM_MMS_CService::isInCache(LUM_VREN_HUid huid) const {
  // The cache decides who is heard: receiveMessage drops messages from a peer that is not in it.
  return std::find(m_remoteUserCache.begin(), m_remoteUserCache.end(), huid) != m_remoteUserCache.end();
}

// Only these three middleware codes are passed on as events; others are ignored.
void LUM_MMS_CService::onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int errorCode) {
  switch (errorCode) {
  case 606:
    Fire_onError(LUM_MMS_EErrorCode_DUPLICATE_UID);
    break;
  case 651:
    Fire_onError(LUM_MMS_EErrorCode_ADD_REMOTE_USER_FAIL);
    break;
  case 790:
    Fire_onError(LUM_MMS_EErrorCode_LOCAL_CERTIFICATE_INVALID);
    break;
  default:
    break;
  }
}

void LUM_MMS_CService::peerArrived(LUM_VREN_HUid huid) {
  // An arrival before activation is not remembered, so messages from that peer are dropped as
  // well.
  if (!m_bActivated)
    return;
  tracePeers(_T("onUserStatus"), LUM_CString(_T("Adding remote user ")) + huid + _T(" and sending initial info"));
  // A repeated arrival adds no second entry, which would double each update, but the initial
  // information is sent again.
  if (!isInCache(huid))
    m_remoteUserCache.push_back(huid);
  sendInitialInfo(huid);
  queuePeerCommand(MMS_CResourceListThread::PEER_ARRIVED, huid);
}

void LUM_MMS_CService::peerGone(LUM_VREN_HUid huid) {
  tracePeers(_T("onUserStatus"), LUM_CString(_T("MMS:User gone: ")) + huid);
  // Leaves the cache first, so nothing the peer sent is accepted any more. This does not depend on
  // activation, unlike peerArrived.
  m_remoteUserCache.erase(std::remove(m_remoteUserCache.begin(), m_remoteUserCache.end(), huid),
                          m_remoteUserCache.end());
  queuePeerCommand(MMS_CResourceListThread::PEER_GONE, huid);
  tracePeers(_T("onUserStatus"), LUM_CString(_T("MMS:User removed from cache: ")) + huid);
  endAuthenticationsWith(huid);
  if (m_pMemberStore == nullptr)
    return;
  LUM_MMS_TUserInfo record;
  // A peer whose information was never stored has no record to report, so its leaving raises no
  // event.
  if (m_pMemberStore->getMemberInfo(huid, record) != 0) {
    tracePeers(_T("onUserStatus"), LUM_CString(_T("MMS:Failed to retrieve user info")) + huid);
    return;
  }
  // A member already marked offline raises no second event.
  if (record.eRealStatus == LUM_MMS_EUserStatus_OFFLINE)
    return;
  // Changes just the local copy that the event carries; the store is brought in line by
  // setMemberOffline.
  record.eRealStatus = LUM_MMS_EUserStatus_OFFLINE;
  record.eStatus = LUM_MMS_EUserStatus_OFFLINE;
  m_pMemberStore->setMemberOffline(huid);
  Fire_onRemoteUserUpdate(&record, 0);
}

// The work is done in changeUserStatus, whose own lock is released on return. The commands it
// queued are flushed only after that, outside that lock. onReceiveMsg is split in the same way.
void LUM_MMS_CService::onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  changeUserStatus(huid, status);
  flushResourceCommands();
}

void LUM_MMS_CService::changeUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  ObjectLock lock(this);
  // Tested here as well as in tracePeers so that the text is not put together when tracing is off.
  if ((LUM_CError::getCumulativeTraceMask() & LUM_MMS_TRACE_PEERS) != 0)
    tracePeers(_T("onUserStatus"), LUM_CString(_T("Entered function, m_bActivated = ")) + (m_bActivated ? 1 : 0));
  if (status == LUM_VREN_EUserStatus_ARRIVED)
    peerArrived(huid);
  else if (status == LUM_VREN_EUserStatus_GONE)
    peerGone(huid);
}

void LUM_MMS_CService::onServiceRegistration(LUM_VREN_EServiceIds serviceId, bool registered, int majorVersion,
                                             int minorVersion) {
  // The id is used as an index below, so values outside the slots are turned away.
  if (serviceId < 0 || serviceId >= LUM_VREN_SERVICE_SLOTS)
    return;
  ObjectLock lock(this);
  m_serviceProfile[serviceId] = {registered ? char(1) : char(0), majorVersion, minorVersion};
  // Before activation the slot is only recorded; peers learn of it from the next message built.
  if (m_bActivated)
    sendUpdate();
}

void LUM_MMS_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds, LUM_CMessage &message,
                                    bool peerAuthenticated) {
  receiveMessage(huid, message, peerAuthenticated);
  flushResourceCommands();
}

void LUM_MMS_CService::receiveMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated) {
  ObjectLock lock(this);
  // Peers enter the cache in peerArrived, so a message from one not yet announced, or already
  // gone, is ignored.
  if (!isInCache(huid))
    return;
  // The middleware's message stays as it came; the reader works on its own copy.
  LUM_CMessage body(&message);
  if (body.size() == 0)
    return;
  int type = body.popInt();
  if (body.error() != 0)
    return;
  if (type == MMS_EMsgType_INITIAL_INFO || type == MMS_EMsgType_UPDATE_INFO) {
    readUserInfo(huid, body, static_cast<EMsgType>(type), peerAuthenticated);
  } else if (type == MMS_EMsgType_RESOURCES) {
    // A copy on the heap, because body ends with this method while the command waits in the queue.
    // The sender's id and then the command kind go on top, so the consumer pops the kind first.
    auto *command = new LUM_CMessage(&body);
    command->pushUnsigned(huid);
    command->pushByte(MMS_CResourceListThread::RESOURCES);
    queueResourceCommand(command);
  } else {
    receiveOtherMessage(huid, type, body, peerAuthenticated);
  }
}

// ---- reading ----

void LUM_MMS_CService::applyPublicStatus(LUM_MMS_TUserInfo &record) {
  // eRealStatus keeps what the peer sent and eStatus what is to be shown. A peer of another
  // network that is really AWAY but publicly OFFLINE ends with eStatus OFFLINE and eRealStatus
  // AWAY. The network name, real status and public status must be filled in before the call.
  record.eStatus = record.eRealStatus;
  LUM_CString network = mms::fromWide(record.wszNetworkName);
  // The public status applies only to other networks: an unnamed network or our own sees the real
  // status.
  if (network.isEmpty() || network.stricmp(m_cNetworkName) == 0)
    return;
  if (record.ePublicStatus == LUM_MMS_EPublicStatus_DND)
    record.eStatus = LUM_MMS_EUserStatus_DND;
  else if (record.ePublicStatus == LUM_MMS_EPublicStatus_OFFLINE)
    record.eStatus = LUM_MMS_EUserStatus_OFFLINE;
}

void LUM_MMS_CService::applyIncomingSecurity(LUM_VREN_HUid huid, bool trustFlag, LUM_MMS_TUserInfo &record) {
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  NEB_CCertificateInfo certificate;
  LUM_CString certificateName;
  // Without a certificate the name stays empty, and the copy below clears the field.
  if (middleware->getInBandCertificateInfo(huid, certificate) == 0)
    certificateName = certificate.m_cSubject.m_cUserName;
  mms::copyToField(record.wszCertificateName, LUM_MMS_CERTIFICATE_NAME_MAX + 1, certificateName);
  record.eSecurityStatus = LUM_MMS_ESecurityStatuses_NONSECURE;
  // A peer without a secure connection keeps NONSECURE and also loses its places in groups and
  // lists.
  if (!middleware->isPeerSecure(huid)) {
    removeFromGroupsAndLists(huid);
    return;
  }
  bool trusted = false;
  middleware->isInBandCertificateTrusted(huid, trusted);
  // Trust must be mutual: the flag is the peer's verdict on our certificate, the other value ours
  // on the peer's. If either is false the peer is NOT_AUTHENTICATED, and the middleware is not
  // told otherwise.
  if (trustFlag && trusted) {
    middleware->setPeerAuthenticated(huid, true);
    record.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  } else {
    record.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  }
}

// Pops everything into locals and a local record first and asks once whether all went well. Only
// then are security, member store and sinks touched, so a broken message changes none of them.
void LUM_MMS_CService::readUserInfo(LUM_VREN_HUid huid, LUM_CMessage &message, EMsgType type,
                                    bool peerAuthenticated) {
  bool initial = type == MMS_EMsgType_INITIAL_INFO;
  tracePeers(_T("onReceiveMsg"), LUM_CString(_T("Received ")) + (initial ? _T("INITIAL_INFO") : _T("UPDATE_INFO")) +
                                     _T(" from user ") + huid);
  LUM_MMS_TUserInfo record;
  std::memset(&record, 0, sizeof(record));
  // Stands for senders below 1.8, which transmit no application version.
  record.aAppVersion[0] = 2;
  // An update carries no security data, so it starts from the stored record and keeps such fields.
  // INITIAL_INFO starts from zeros.
  if (!initial && m_pMemberStore != nullptr)
    m_pMemberStore->getMemberInfo(huid, record);

  CheckedReader in(message);
  // Declarators are initialised from left to right, so the order on these lines is the order in
  // the message, the reverse of pushCommonB.
  LUM_CString friendly = in.popString(), login = in.popString(), computer = in.popString();
  LUM_CString notes = in.popString(), email = in.popString(), phone = in.popString();
  int deviceType = in.popEnum(LUM_MMS_EDeviceType_TABLETPC);
  int status = in.popEnum(LUM_MMS_EUserStatus_AWAY);
  for (int entry = 0; entry < LUM_VREN_SERVICE_SLOTS && in.ok(); ++entry) {
    int id = in.popInt();
    unsigned char available = in.popByte();
    int major = in.popInt();
    int minor = in.popInt();
    // Every sender lists each of the 20 ids once; any other id marks a broken message.
    if (id < 0 || id >= LUM_VREN_SERVICE_SLOTS) {
      in.fail();
      break;
    }
    record.serviceProfile[id] = {available ? char(1) : char(0), major, minor};
  }
  // The sender's own version of this service, known only after the table has been read. It decides
  // which of the following fields exist.
  const LUM_MMS_TServiceInfo sender = record.serviceProfile[LUM_VREN_EServiceIds_MMS];
  LUM_CString network, resourceText;
  NEB_CBuffer attributes, resourceBlock;
  bool trustFlag = false;
  // The checks rise with the version because newer fields lie deeper in the message. A 1.4 sender
  // yields mail, shared files, network name and printer sharing, then nothing more. Moving a pop
  // would shift every value after it.
  if (versionAtLeast(sender, 1, 1))
    record.bEmailAvailable = in.popInt() != 0;
  if (versionAtLeast(sender, 1, 2))
    record.bEnableSharedFiles = in.popInt() != 0;
  if (versionAtLeast(sender, 1, 3))
    network = in.popString();
  if (versionAtLeast(sender, 1, 4))
    record.bPrinterSharingEnabled = in.popInt() != 0;
  if (initial && versionAtLeast(sender, 1, 5)) {
    // The sender's security level; it is popped only to reach the trust flag beneath it.
    in.popByte();
    trustFlag = in.popByte() != 0;
  }
  if (versionAtLeast(sender, 1, 6)) {
    record.ePublicStatus = LUM_MMS_EPublicStatus(in.popByteEnum(LUM_MMS_EPublicStatus_OFFLINE));
    record.bUseCodeWord = in.popByte() != 0 ? 1 : 0;
  }
  if (versionAtLeast(sender, 1, 7))
    record.eLanguage = LUM_MMS_ELanguage(in.popByteEnum(LUM_MMS_ELanguage_SPANISH));
  if (versionAtLeast(sender, 1, 8)) {
    for (int element = 0; element < 4; ++element)
      record.aAppVersion[element] = static_cast<unsigned short>(in.popInt());
    // The address the sender claims is skipped; the record takes the one the middleware reports.
    in.popString();
  }
  if (versionAtLeast(sender, 1, 10)) {
    record.bNetMeetingInstalled = in.popInt() != 0 ? 1 : 0;
    record.bInternetShared = in.popByte() != 0 ? 1 : 0;
  }
  if (versionAtLeast(sender, 1, 12))
    record.bCalendarSharingEnabled = in.popByte() != 0 ? 1 : 0;
  if (initial && versionAtLeast(sender, 1, 13))
    in.popBlock(attributes);
  if (initial && versionAtLeast(sender, 1, 14))
    resourceText = in.popString();
  if (initial && versionAtLeast(sender, 1, 16))
    in.popBlock(resourceBlock);
  if (!in.ok()) {
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("onReceiveMsg"), 244, 0,
                                                 LUM_CString(_T("dropped a broken user information message from ")) +
                                                     huid,
                                                 0);
    return;
  }
  // An attributes block that is no store leaves the peer without attributes.
  NEB_CTextStore attributeStore(false);
  // Unlike a failed pop, a block that cannot be loaded does not drop the message:
  // storePeerAttributes is then given null.
  bool haveAttributes = attributes.getLength() > 0 && attributeStore.loadFromBuffer(attributes) == 0 &&
                        attributeStore.getTopNode() != nullptr;

  // An older sender gave no name, so the field keeps what the record started with.
  if (versionAtLeast(sender, 1, 3))
    mms::copyToField(record.wszNetworkName, LUM_MMS_NAME_CHARS, network);
  // Runs before the record is stored, so that the security status and certificate name are saved
  // with it.
  if (initial)
    applyIncomingSecurity(huid, trustFlag, record);
  LUM_CString peerAddress;
  VREN_IMiddleware::get()->getPeerIPAddr(huid, peerAddress);
  mms::copyToField(record.wszIPAddress, LUM_MMS_IP_CHARS, peerAddress);
  record.nId = huid;
  // Must precede applyPublicStatus, which derives the shown status from it.
  record.eRealStatus = LUM_MMS_EUserStatus(status);
  applyPublicStatus(record);
  mms::copyToField(record.wszFriendlyName, LUM_MMS_NAME_CHARS, friendly);
  mms::copyToField(record.wszWinLoginName, LUM_MMS_NAME_CHARS, login);
  mms::copyToField(record.wszComputerName, LUM_MMS_NAME_CHARS, computer);
  mms::copyToField(record.wszLotusUserName, LUM_MMS_NAME_CHARS, notes);
  mms::copyToField(record.wszEmailAddr, LUM_MMS_NAME_CHARS, email);
  mms::copyToField(record.wszPhoneNum, LUM_MMS_NAME_CHARS, phone);
  record.eDeviceType = LUM_MMS_EDeviceType(deviceType);

  tracePeers(_T("onReceiveMsg"), _T("MMS:Message received"));
  if (m_pMemberStore != nullptr) {
    // The member is stored before its attributes, which are kept with the member's record.
    m_pMemberStore->updateMember(record);
    if (initial)
      storePeerAttributes(huid, haveAttributes ? attributeStore.getTopNode() : nullptr);
  }
  // Senders from 1.14 to 1.18 have the list taken from this message: 1.15 passes the text alone,
  // 1.17 the text and the block. From 1.19 on both are popped but not handed over.
  if (initial && versionAtLeast(sender, 1, 14) && !versionAtLeast(sender, 1, 19))
    handOverResourceList(huid, peerAuthenticated, resourceText, versionAtLeast(sender, 1, 16) ? &resourceBlock : nullptr);
  tracePeers(_T("onReceiveMsg"), _T("MMS:Start Fire_onRemoteUserUpdate..."));
  // Comes after the store is updated, so a sink that asks for the member finds the new data.
  Fire_onRemoteUserUpdate(&record, initial ? 1 : 0);
  tracePeers(_T("onReceiveMsg"), _T("MMS:End Fire_onRemoteUserUpdate"));
}
