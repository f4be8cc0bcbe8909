// User attributes: name/value pairs grouped by service that the local user publishes to the
// peers (kept in memory only), and those the peers publish, kept with their member records.
#include "LUM_MMS_CService.h"

#include "MMS_CPeerAttributes.h"
#include "MMS_CPeerReader.h"
#include "MMS_Text.h"

#include <cstring>

namespace {
// Name of the top node and therefore the first part of each local lookup path.
const TCHAR kTop[] = _T("Attributes");

// A null name counts as holding no slash; isAttributeName tests for null itself before it asks.
bool holdsSlash(LPWSTR name) {
  for (const WCHAR *ch = name; ch != nullptr && *ch != 0; ++ch)
    if (*ch == u'/')
      return true;
  return false;
}

// A name of nothing but "/" is no path at all: looked up, it would name no node.
bool onlySlashes(LPWSTR name) {
  // Null and empty names are not this check's concern and give false. For example "//" gives true
  // and "a/" gives false.
  if (name == nullptr || name[0] == 0)
    return false;
  for (const WCHAR *ch = name; *ch != 0; ++ch)
    if (*ch != u'/')
      return false;
  return true;
}

// Names are looked up as paths with "/" between them, so a name can hold no "/".
bool isAttributeName(LPWSTR name) { return name != nullptr && name[0] != 0 && !holdsSlash(name); }

// The caller owns the string handed out. A node without a value yields an empty string, so a null
// result can only mean that the allocation failed.
HRESULT handOutValue(const LUM_CString *value, LPWSTR *out) {
  *out = mms::taskString(value != nullptr ? *value : LUM_CString());
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}
} // namespace

// Builds a small tree of one service with one attribute, merges it into the local tree and sends
// the same small tree to the peers, which merge it in receiveUserAttributes.
STDMETHODIMP LUM_MMS_CService::setUserAttribute(LPWSTR pServiceName, LPWSTR pAttributeName, LPWSTR pAttributeValue) {
  if (!isAttributeName(pServiceName) || !isAttributeName(pAttributeName))
    return E_INVALIDARG;
  ObjectLock lock(this);
  NEB_CTextStoreNode service(mms::fromWide(pServiceName));
  // The pointer is used again below to copy the attribute, so it has to stay valid under the
  // service node until the method ends.
  auto *attribute = new NEB_CTextStoreNode(mms::fromWide(pAttributeName));
  attribute->setValue(mms::fromWide(pAttributeValue));
  service.addChild(attribute, true);

  // The top node appears with the first attribute set; before that getUserAttribute reports that
  // there is no such attribute.
  if (m_cLocalAttributes.getTopNode() == nullptr)
    m_cLocalAttributes.setTopNode(new NEB_CTextStoreNode(LUM_CString(kTop)));
  NEB_CTextStoreNode *top = m_cLocalAttributes.getTopNode();
  // A service not yet present is added as a copy of the whole small node. A present one only
  // receives a copy of the attribute, which leaves its other attributes in place. Copies are
  // needed because the service node is a local.
  NEB_CTextStoreNode *present = top->findChildNode(*service.getName(), _T('/'));
  if (present == nullptr)
    top->addChild(new NEB_CTextStoreNode(service), true);
  else
    present->addChild(new NEB_CTextStoreNode(*attribute), false);

  NEB_CTextStore outgoing(false);
  outgoing.setTopNode(new NEB_CTextStoreNode(service));
  NEB_CBuffer block;
  outgoing.saveToBuffer(block);
  LUM_CMessage message;
  unsigned int count = block.getLength();
  // Reserves room inside the message, to be filled before anything else is pushed.
  unsigned char *room = message.pushDirty(count);
  if (count > 0)
    std::memcpy(room, block.getData(), count);
  // Pushed last because messages are read from the end: receiveMessage pops the type first.
  message.pushInt(MMS_EMsgType_USER_ATTRIBUTES);
  broadcastToPeers(message);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getUserAttribute(LPWSTR pServiceName, LPWSTR pAttributeName, LPWSTR *ppAttributeValue) {
  if (pServiceName == nullptr || pAttributeName == nullptr || ppAttributeValue == nullptr)
    return E_POINTER;
  if (onlySlashes(pServiceName) || onlySlashes(pAttributeName))
    return E_INVALIDARG;
  ObjectLock lock(this);
  // Service "Mail" with attribute "Color" is looked up as "Attributes/Mail/Color".
  LUM_CString path = LUM_CString(kTop) + _T("/") + mms::fromWide(pServiceName) + _T("/") + mms::fromWide(pAttributeName);
  NEB_CTextStoreNode *node = m_cLocalAttributes.getTopNode() != nullptr ? m_cLocalAttributes.findNode(path, _T('/'))
                                                                        : nullptr;
  if (node == nullptr)
    return comServiceFailure(LUM_MMS_ERR_NO_SUCH_ATTRIBUTE);
  return handOutValue(node->getValue(), ppAttributeValue);
}

STDMETHODIMP LUM_MMS_CService::getRemoteUserAttribute(unsigned int hUser, LPWSTR pServiceName, LPWSTR pAttributeName,
                                                      LPWSTR *ppAttributeValue) {
  if (pServiceName == nullptr || pAttributeName == nullptr || ppAttributeValue == nullptr)
    return E_POINTER;
  if (onlySlashes(pServiceName) || onlySlashes(pAttributeName))
    return E_INVALIDARG;
  ObjectLock lock(this);
  // Without a member store no peer is known, so each id is reported as an unknown user.
  if (m_pMemberStore == nullptr)
    return comServiceFailure(LUM_MMS_ERR_USER_UNKNOWN);
  LUM_CString service = mms::fromWide(pServiceName), attribute = mms::fromWide(pAttributeName);
  // An empty name can match no attribute. The store is asked only whether the member exists, to
  // choose between the two errors.
  if (service.isEmpty() || attribute.isEmpty()) {
    LUM_MMS_TUserInfo record;
    return comServiceFailure(m_pMemberStore->getMemberInfo(hUser, record) != 0 ? LUM_MMS_ERR_USER_UNKNOWN
                                                                                : LUM_MMS_ERR_NO_SUCH_ATTRIBUTE);
  }
  NEB_CTextStoreNode *node = nullptr;
  int result = m_pMemberStore->getAttribute(hUser, service, attribute, node);
  if (result == LUM_MMS_ERR_NO_MEMBER)
    return comServiceFailure(LUM_MMS_ERR_USER_UNKNOWN);
  if (result != 0 || node == nullptr)
    return comServiceFailure(LUM_MMS_ERR_NO_SUCH_ATTRIBUTE);
  // The value is turned into the caller's own string while the lock is still held, so the node
  // cannot change in between.
  return handOutValue(node->getValue(), ppAttributeValue);
}

// The attributes a peer published when it arrived, trimmed as any it sends later.
void LUM_MMS_CService::storePeerAttributes(LUM_VREN_HUid huid, NEB_CTextStoreNode *top) {
  if (m_pMemberStore == nullptr)
    return;
  NEB_CTextStoreNode empty{LUM_CString(kTop)};
  // A peer that arrives without attributes is given an empty tree, so what the store held from an
  // earlier visit does not stand in for the new state.
  if (top == nullptr) {
    m_pMemberStore->setAttributes(huid, empty);
    return;
  }
  m_pMemberStore->setAttributes(huid, *MMS_CPeerAttributes::trimTree(*top));
}

// Counterpart of setUserAttribute. The block is read, loaded as a store, trimmed and weighed
// against what the member already has; only what passes is merged and reported. A step that fails
// ends the method before anything is stored.
void LUM_MMS_CService::receiveUserAttributes(LUM_VREN_HUid huid, LUM_CMessage &body) {
  MMS_CPeerReader in(body);
  NEB_CBuffer block;
  in.popBlock(block);
  if (!in.ok() || block.getLength() == 0 || m_pMemberStore == nullptr)
    return;
  NEB_CTextStore incoming(false);
  // The top node is the service itself here, not "Attributes", so it must carry a name to be filed
  // under.
  if (incoming.loadFromBuffer(block) != 0 || incoming.getTopNode() == nullptr ||
      incoming.getTopNode()->getName()->isEmpty())
    return;
  std::unique_ptr<NEB_CTextStoreNode> service = MMS_CPeerAttributes::trimService(*incoming.getTopNode());
  NEB_CTextStoreNode *top = nullptr;
  if (m_pMemberStore->getAttributes(huid, top) == LUM_MMS_ERR_NO_MEMBER)
    return;
  std::unique_ptr<NEB_CTextStoreNode> merged = MMS_CPeerAttributes::admissible(top, *service);
  if (!merged)
    return;
  m_pMemberStore->mergeAttributes(huid, *merged);
  // The events are built from the merged tree, not from the message, so sinks hear only of what
  // went to the store. The copies give them writable buffers, as the tree's text is const.
  std::u16string serviceName(static_cast<const WCHAR *>(merged->getName()->wc_str()));
  // The position of the walk is kept in the parent node, so its children must not be walked by
  // other code inside this loop.
  for (NEB_CTextStoreNode *child = merged->getFirstChild(); child != nullptr; child = merged->getNextChild()) {
    const LUM_CString *value = child->getValue();
    // An attribute without a value is merged but raises no event.
    if (value == nullptr)
      continue;
    std::u16string name(static_cast<const WCHAR *>(child->getName()->wc_str()));
    std::u16string text(static_cast<const WCHAR *>(value->wc_str()));
    FireEach<_LUM_MMS_IServiceEvents>([&](_LUM_MMS_IServiceEvents *sink) {
      return sink->onUserAttributeUpdate(huid, serviceName.data(), name.data(), text.data());
    });
  }
}
