/*
 * Keeps peer records in a vector and writes the referenced ones to a text tree file. A record
 * stays while its peer is online or the reference callback claims it; the update, offline and
 * purge methods apply that rule. Saving names each record by the peer's UID, and loading asks the
 * middleware to turn that UID back into a handle. Changes stay in memory until saveToFile runs,
 * which shutdown also does. Call initialize before any save, because it sets the file path.
 */
#include "MMS_CMemberStore.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "MMS_Text.h"
#include "VREN_IMiddleware.h"

#include <cstring>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/MMS_CMemberStore");
const TCHAR kClass[] = _T("MMS_CMemberStore");

MMS_CMemberStore *s_instance = nullptr;
// Kept outside the instance, so it can be set before the store exists and survives shutdown.
MMS_CMemberStore::ReferenceCheck s_referenceCheck;

// Ties a node name to one text array of the user info. memberNode and readMember both walk the
// same table, so a new row is saved and loaded without further code. The size in chars is the
// limit handed to copyToField.
struct TextSlot {
  const TCHAR *name;
  WCHAR *(*field)(LUM_MMS_TUserInfo &);
  int chars;
};

// A lambda without captures converts to the plain function pointer in TextSlot. The size is taken
// from the member itself, because sizeof on the returned WCHAR pointer would give the size of a
// pointer and not of the array.
#define MMS_TEXT_SLOT(nodeName, member)                                                                      \
  {nodeName, [](LUM_MMS_TUserInfo &info) -> WCHAR * { return info.member; },                               \
   int(sizeof(LUM_MMS_TUserInfo::member) / sizeof(WCHAR))}

// These names are part of the file format: after renaming one, values saved under the old name are
// skipped on load.
const TextSlot kTextSlots[] = {
    MMS_TEXT_SLOT(_T("FriendlyName"), wszFriendlyName),     MMS_TEXT_SLOT(_T("LotusName"), wszLotusUserName),
    MMS_TEXT_SLOT(_T("ComputerName"), wszComputerName),     MMS_TEXT_SLOT(_T("LoginName"), wszWinLoginName),
    MMS_TEXT_SLOT(_T("CertificateName"), wszCertificateName), MMS_TEXT_SLOT(_T("Email"), wszEmailAddr),
    MMS_TEXT_SLOT(_T("TelExt"), wszPhoneNum),               MMS_TEXT_SLOT(_T("IPAddress"), wszIPAddress),
};

NEB_CTextStoreNode *valueNode(const TCHAR *name, const LUM_CString &value) {
  auto *node = new NEB_CTextStoreNode(LUM_CString(name));
  node->setValue(value);
  return node;
}

// A copy of the tree that can be written: values with control characters made blanks, and
// without the nodes whose names could not be read back.
NEB_CTextStoreNode *storableCopy(NEB_CTextStoreNode &node) {
  auto *copy = new NEB_CTextStoreNode(*node.getName());
  if (const LUM_CString *value = node.getValue())
    copy->setValue(mms::storable(*value));
  // The position of the walk is kept in the parent node, as getNextChild takes no argument. The
  // recursion walks the child's own children and so does not disturb this loop. A child with an
  // unstorable name is left out together with everything below it.
  for (NEB_CTextStoreNode *child = node.getFirstChild(); child != nullptr; child = node.getNextChild()) {
    if (mms::isStorableName(*child->getName()))
      copy->addChild(storableCopy(*child), true);
  }
  return copy;
}

// A stored value outside its range is read as the default, and reported.
void reportBadValue(const LUM_CString &name, const LUM_CString &value) {
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("readMember"), LUM_MMS_ERR_MEMBER_NO_VALUE, 0,
                                               LUM_CString(_T("stored value out of range, default used: ")) + name +
                                                   _T("=") + value,
                                               0);
}

// Makes a missing value look like an empty one, so callers can convert the result without a null
// test.
LUM_CString valueOf(NEB_CTextStoreNode &node) {
  const LUM_CString *value = node.getValue();
  return value != nullptr ? *value : LUM_CString();
}
} // namespace

// A call after shutdown makes a new, empty store that has no file path until initialize is called
// again.
MMS_CMemberStore *MMS_CMemberStore::getInstance() {
  if (s_instance == nullptr)
    s_instance = new MMS_CMemberStore();
  return s_instance;
}

void MMS_CMemberStore::shutdown() {
  if (s_instance == nullptr)
    return;
  s_instance->saveToFile();
  delete s_instance;
  s_instance = nullptr;
}

void MMS_CMemberStore::setReferenceCheck(ReferenceCheck check) { s_referenceCheck = std::move(check); }

// The callback is tested first because calling an empty std::function throws. Without a callback
// no peer counts as referenced, so offline records are dropped and a save writes none.
bool MMS_CMemberStore::isReferenced(LUM_VREN_HUid huid) { return s_referenceCheck && s_referenceCheck(huid); }

int MMS_CMemberStore::initialize() {
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  m_cFilePath = dataDir + _T("/Groups/MemberStore.mbr");
  return loadFromFile();
}

// The result points into m_members and is valid only until a record is added or removed. Do not
// keep it across updateMember, setMemberOffline or a purge.
MMS_CMemberStore::Member *MMS_CMemberStore::find(LUM_VREN_HUid huid) {
  for (Member &member : m_members) {
    if (member.info.nId == huid)
      return &member;
  }
  return nullptr;
}

const MMS_CMemberStore::Member *MMS_CMemberStore::find(LUM_VREN_HUid huid) const {
  return const_cast<MMS_CMemberStore *>(this)->find(huid);
}

// Returns right after the erase, which invalidates the iterator. The handle is passed by value, so
// it stays usable even when the caller read it from the record being erased.
void MMS_CMemberStore::drop(LUM_VREN_HUid huid) {
  for (auto it = m_members.begin(); it != m_members.end(); ++it) {
    if (it->info.nId == huid) {
      m_members.erase(it);
      return;
    }
  }
}

void MMS_CMemberStore::updateMember(const LUM_MMS_TUserInfo &info) {
  // The decision uses eRealStatus and not eStatus. An update that reports an unreferenced peer as
  // offline therefore removes its record, or adds none if there was none.
  bool keep = isReferenced(info.nId) || info.eRealStatus != LUM_MMS_EUserStatus_OFFLINE;
  if (Member *member = find(info.nId)) {
    // Only info is replaced; the attribute tree of a known peer survives the update.
    if (keep)
      member->info = info;
    else
      drop(info.nId);
    return;
  }
  if (keep)
    m_members.push_back(Member{info, nullptr});
}

// When there is no such member, info is left as the caller passed it.
int MMS_CMemberStore::getMemberInfo(LUM_VREN_HUid huid, LUM_MMS_TUserInfo &info) const {
  const Member *member = find(huid);
  if (member == nullptr)
    return LUM_MMS_ERR_NO_MEMBER;
  info = member->info;
  return 0;
}

void MMS_CMemberStore::listOnlineMembers(std::vector<LUM_MMS_TUserInfo> &members) const {
  members.clear();
  for (const Member &member : m_members) {
    if (member.info.eRealStatus != LUM_MMS_EUserStatus_OFFLINE)
      members.push_back(member.info);
  }
}

void MMS_CMemberStore::setMemberOffline(LUM_VREN_HUid huid) {
  Member *member = find(huid);
  if (member == nullptr)
    return;
  // An unreferenced peer disappears altogether. A referenced one keeps its last known names,
  // versions and attributes, and only the two status fields change.
  if (!isReferenced(huid)) {
    drop(huid);
    return;
  }
  member->info.eStatus = LUM_MMS_EUserStatus_OFFLINE;
  member->info.eRealStatus = LUM_MMS_EUserStatus_OFFLINE;
}

// The callback is asked at this moment, so the group or access list entry must already be gone
// when this is called; otherwise the record stays.
void MMS_CMemberStore::removeIfUnreferenced(LUM_VREN_HUid huid) {
  Member *member = find(huid);
  if (member != nullptr && member->info.eRealStatus == LUM_MMS_EUserStatus_OFFLINE && !isReferenced(huid))
    drop(huid);
}

// Applies the same rule to the whole list and keeps its order. Records are moved because the
// unique_ptr in Member rules out copying.
void MMS_CMemberStore::purgeUnreferenced() {
  std::vector<Member> kept;
  for (Member &member : m_members) {
    if (member.info.eRealStatus != LUM_MMS_EUserStatus_OFFLINE || isReferenced(member.info.nId))
      kept.push_back(std::move(member));
  }
  m_members = std::move(kept);
}

void MMS_CMemberStore::setAttributes(LUM_VREN_HUid huid, const NEB_CTextStoreNode &node) {
  Member *member = find(huid);
  if (member == nullptr)
    return;
  // The old tree is released before node is copied, so node must not come from this member's own
  // tree, such as a pointer obtained from getAttributes. Pointers handed out earlier are no longer
  // valid afterwards.
  member->attributes = std::make_unique<NEB_CTextStore>(false);
  member->attributes->setTopNode(new NEB_CTextStoreNode(node));
}

// Adds one service's attributes without touching the other services. A member without a tree first
// gets an empty "Attributes" node; a service not yet there is added whole, and for a known one the
// children are added one by one to the existing node.
void MMS_CMemberStore::mergeAttributes(LUM_VREN_HUid huid, const NEB_CTextStoreNode &serviceNode) {
  Member *member = find(huid);
  if (member == nullptr)
    return;
  if (!member->attributes || member->attributes->getTopNode() == nullptr) {
    member->attributes = std::make_unique<NEB_CTextStore>(false);
    member->attributes->setTopNode(new NEB_CTextStoreNode(LUM_CString(_T("Attributes"))));
  }
  NEB_CTextStoreNode *top = member->attributes->getTopNode();
  NEB_CTextStoreNode *found = top->findChildNode(*serviceNode.getName(), _T('/'));
  if (found == nullptr) {
    top->addChild(new NEB_CTextStoreNode(serviceNode), true);
    return;
  }
  // The walk needs a node that is not const, so it runs over a local copy and leaves the caller's
  // node alone.
  NEB_CTextStoreNode source(serviceNode);
  for (NEB_CTextStoreNode *child = source.getFirstChild(); child != nullptr; child = source.getNextChild())
    found->addChild(new NEB_CTextStoreNode(*child), false);
}

// The node handed out belongs to the store and is not a copy. It is valid until setAttributes
// replaces the tree or the record is dropped, and it is null whenever the result is not 0.
int MMS_CMemberStore::getAttributes(LUM_VREN_HUid huid, NEB_CTextStoreNode *&node) {
  node = nullptr;
  Member *member = find(huid);
  if (member == nullptr)
    return LUM_MMS_ERR_NO_MEMBER;
  if (!member->attributes || member->attributes->getTopNode() == nullptr)
    return LUM_MMS_ERR_NO_ATTRIBUTES;
  node = member->attributes->getTopNode();
  return 0;
}

int MMS_CMemberStore::getAttribute(LUM_VREN_HUid huid, const LUM_CString &service, const LUM_CString &attribute,
                                   NEB_CTextStoreNode *&node) {
  node = nullptr;
  Member *member = find(huid);
  if (member == nullptr)
    return LUM_MMS_ERR_NO_MEMBER;
  if (!member->attributes || member->attributes->getTopNode() == nullptr)
    return LUM_MMS_ERR_NO_ATTRIBUTE;
  NEB_CTextStoreNode *serviceNode = member->attributes->getTopNode()->findChildNode(service, _T('/'));
  // A missing service and a missing attribute both end as null and give the same error code.
  node = serviceNode != nullptr ? serviceNode->findChildNode(attribute, _T('/')) : nullptr;
  return node != nullptr ? 0 : LUM_MMS_ERR_NO_ATTRIBUTE;
}

// The node of one member, or null when its UID cannot be named: a record that would load
// back under another peer's handle must not be written.
NEB_CTextStoreNode *MMS_CMemberStore::memberNode(const Member &member) const {
  LUM_CUid uid;
  if (VREN_IMiddleware::get()->getUidFromHUid(member.info.nId, uid) != 0)
    return nullptr;
  // The slot functions take a reference that is not const, so they work on a copy of the record.
  LUM_MMS_TUserInfo info = member.info;
  auto *node = valueNode(_T("Member"), static_cast<const LUM_CString &>(uid));
  node->addChild(valueNode(_T("DeviceType"), LUM_CString(int(info.eDeviceType))), true);
  // Peers choose their names: a line end among them must not make the whole store unwritable.
  for (const TextSlot &slot : kTextSlots)
    node->addChild(valueNode(slot.name, mms::storable(mms::fromWide(slot.field(info)))), true);
  LUM_CString version;
  version.sprintf(_T("%d.%d.%d.%d"), info.aAppVersion[0], info.aAppVersion[1], info.aAppVersion[2],
                  info.aAppVersion[3]);
  node->addChild(valueNode(_T("AppVersion"), version), true);
  node->addChild(valueNode(_T("SecurityStatus"), LUM_CString(int(info.eSecurityStatus))), true);
  auto *profile = new NEB_CTextStoreNode(LUM_CString(_T("ServiceProfile")));
  // Writes only available services, each with its slot number as the value. With slots 2 and 5
  // available the profile has two nodes, valued 2 and 5, and readMember puts them back at those
  // indexes.
  for (int id = 0; id < LUM_VREN_SERVICE_SLOTS; ++id) {
    const LUM_MMS_TServiceInfo &entry = info.serviceProfile[id];
    if (!entry.bServiceAvailable)
      continue;
    NEB_CTextStoreNode *service = valueNode(_T("Service"), LUM_CString(id));
    service->addChild(valueNode(_T("VersionMajor"), LUM_CString(entry.nMajorVersion)), true);
    service->addChild(valueNode(_T("VersionMinor"), LUM_CString(entry.nMinorVersion)), true);
    profile->addChild(service, true);
  }
  node->addChild(profile, true);
  if (member.attributes && member.attributes->getTopNode() != nullptr)
    node->addChild(storableCopy(*member.attributes->getTopNode()), true);
  return node;
}

int MMS_CMemberStore::saveToFile() {
  NEB_CTextStore store(true);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("MemberList")));
  // Online peers that nothing refers to are not written. A referenced record whose UID cannot be
  // found is also left out, without a report.
  for (const Member &member : m_members) {
    if (!isReferenced(member.info.nId))
      continue;
    if (NEB_CTextStoreNode *node = memberNode(member))
      top->addChild(node, true);
  }
  store.setTopNode(top);
  LUM_CString folder = m_cFilePath.getFilePath();
  // The result of makeDir is not looked at; if the folder is still missing, the save below is what
  // can report it.
  if (LUM_CDir::testPathExists(folder) != 0)
    LUM_CDir::makeDir(folder);
  return store.saveToFile(m_cFilePath);
}

// Nodes with unknown names are ignored, and a field without a node keeps the value loadFromFile
// gave it beforehand.
void MMS_CMemberStore::readMember(NEB_CTextStoreNode &node, Member &member) const {
  LUM_MMS_TUserInfo &info = member.info;
  for (NEB_CTextStoreNode *child = node.getFirstChild(); child != nullptr; child = node.getNextChild()) {
    const LUM_CString &name = *child->getName();
    LUM_CString value = valueOf(*child);
    // A continue inside the slot loop would only move on to the next slot, so this flag carries
    // the match out to the loop over the children.
    bool isText = false;
    for (const TextSlot &slot : kTextSlots) {
      if (name == slot.name) {
        mms::copyToField(slot.field(info), slot.chars, value);
        isText = true;
      }
    }
    if (isText)
      continue;
    if (name == _T("DeviceType")) {
      int type = value.getInt();
      // The number is checked before the cast so that no value outside the enum enters the record;
      // on a bad one the preset stays and the value is reported.
      if (type >= LUM_MMS_EDeviceType_PC && type <= LUM_MMS_EDeviceType_TABLETPC)
        info.eDeviceType = LUM_MMS_EDeviceType(type);
      else
        reportBadValue(name, value);
    } else if (name == _T("SecurityStatus")) {
      int status = value.getInt();
      if (status >= LUM_MMS_ESecurityStatuses_NONSECURE && status <= LUM_MMS_ESecurityStatuses_AUTHENTICATED)
        info.eSecurityStatus = LUM_MMS_ESecurityStatuses(status);
      else
        reportBadValue(name, value);
    } else if (name == _T("AppVersion")) {
      LUM_CString rest = value;
      for (int i = 0; i < 4; ++i) {
        info.aAppVersion[i] = static_cast<unsigned short>(rest.getInt());
        int dot = rest.strchr(_T('.'));
        rest = dot < 0 ? LUM_CString() : rest.subString(dot + 1, rest.strlen() - dot - 1);
      }
    } else if (name == _T("ServiceProfile")) {
      for (NEB_CTextStoreNode *service = child->getFirstChild(); service != nullptr; service = child->getNextChild()) {
        int id = valueOf(*service).getInt();
        // The id comes from the file and is used as an index below, so one outside the slots is
        // skipped, here without a report.
        if (id < 0 || id >= LUM_VREN_SERVICE_SLOTS)
          continue;
        LUM_MMS_TServiceInfo &entry = info.serviceProfile[id];
        entry.bServiceAvailable = 1;
        if (NEB_CTextStoreNode *major = service->findChildNode(LUM_CString(_T("VersionMajor")), _T('/')))
          entry.nMajorVersion = valueOf(*major).getInt();
        if (NEB_CTextStoreNode *minor = service->findChildNode(LUM_CString(_T("VersionMinor")), _T('/')))
          entry.nMinorVersion = valueOf(*minor).getInt();
      }
    } else if (name == _T("Attributes")) {
      member.attributes = std::make_unique<NEB_CTextStore>(false);
      // The node is copied because the tree it belongs to lives only as long as the local store in
      // loadFromFile.
      member.attributes->setTopNode(new NEB_CTextStoreNode(*child));
    }
  }
}

// Adds to m_members without clearing it, so it expects an empty store.
int MMS_CMemberStore::loadFromFile() {
  NEB_CTextStore store(true);
  // A file that cannot be loaded counts as an empty list and gives 0, so a first start without a
  // file is no error.
  if (store.loadFromFile(m_cFilePath) != 0 || store.getTopNode() == nullptr)
    return 0;
  NEB_CTextStoreNode *top = store.getTopNode();
  for (NEB_CTextStoreNode *child = top->getFirstChild(); child != nullptr; child = top->getNextChild()) {
    const LUM_CString *uidText = child->getValue();
    // A member without a value stops the whole load, and the records read before it stay in the
    // list. Text that is no UID, tested below, costs only that one record.
    if (uidText == nullptr || uidText->isEmpty())
      return LUM_MMS_ERR_MEMBER_NO_VALUE;
    LUM_CUid uid;
    if (uid.assignFrom(*uidText) != 0) {
      LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("loadFromFile"),
                                                   LUM_MMS_ERR_MEMBER_NO_VALUE, 0,
                                                   LUM_CString(_T("member that is no UID left out: ")) + *uidText, 0);
      continue;
    }
    Member member{};
    // readMember sets only what the file contains, so everything else must start from zero and the
    // offline, nonsecure presets below.
    std::memset(&member.info, 0, sizeof(member.info));
    member.info.eStatus = LUM_MMS_EUserStatus_OFFLINE;
    member.info.eRealStatus = LUM_MMS_EUserStatus_OFFLINE;
    member.info.eSecurityStatus = LUM_MMS_ESecurityStatuses_NONSECURE;
    member.info.nId = LUM_VREN_HUID_NONE;
    if (VREN_IMiddleware::get()->getHUidFromUid(uid, member.info.nId) != 0 ||
        member.info.nId == LUM_VREN_HUID_NONE) {
      // Sets the handle back in case the failed call changed it. The record is still read and
      // added, under LUM_VREN_HUID_NONE.
      member.info.nId = LUM_VREN_HUID_NONE;
      LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("loadFromFile"),
                                                   LUM_MMS_ERR_MEMBER_NO_VALUE, 0, _T("missing HUID for member"), 0);
    }
    readMember(*child, member);
    m_members.push_back(std::move(member));
  }
  return 0;
}
