#include "MMS_CPeerAttributes.h"

#include "MMS_Text.h"

#include <string>
#include <utility>
#include <vector>

namespace {
// Names are looked up as paths with "/" between them: an empty name or one holding "/" can
// never be found again, so it is not kept; nor is one that cannot be a line of the member
// store.
bool usable(const LUM_CString &name) { return mms::isStorableName(name) && name.strchr(_T('/')) < 0; }

// The attribute as kept: its value (control characters made blanks) and nothing below it.
NEB_CTextStoreNode *valueOnlyCopy(NEB_CTextStoreNode &attribute) {
  auto *copy = new NEB_CTextStoreNode(*attribute.getName());
  if (const LUM_CString *value = attribute.getValue())
    copy->setValue(mms::storable(*value));
  return copy;
}

int valueBytes(const NEB_CTextStoreNode &attribute) {
  const LUM_CString *value = attribute.getValue();
  return value != nullptr ? mms::utf8Bytes(*value) : 0;
}
} // namespace

int MMS_CPeerAttributes::countChildren(NEB_CTextStoreNode &node) {
  int count = 0;
  for (NEB_CTextStoreNode *child = node.getFirstChild(); child != nullptr; child = node.getNextChild())
    ++count;
  return count;
}

int MMS_CPeerAttributes::bytesOf(const NEB_CTextStoreNode &attribute) {
  return mms::utf8Bytes(*attribute.getName()) + valueBytes(attribute);
}

int MMS_CPeerAttributes::bytesOfTree(NEB_CTextStoreNode *top) {
  if (top == nullptr)
    return 0;
  int bytes = 0;
  for (NEB_CTextStoreNode *service = top->getFirstChild(); service != nullptr; service = top->getNextChild()) {
    bytes += mms::utf8Bytes(*service->getName());
    for (NEB_CTextStoreNode *child = service->getFirstChild(); child != nullptr; child = service->getNextChild())
      bytes += bytesOf(*child);
  }
  return bytes;
}

// The service's attributes in order, a later one of a name replacing the earlier, those that
// cannot be kept left out; at most MAX_ATTRIBUTES and `budget` bytes (the service's name
// included), so that more of a peer never takes more memory or room in the member store.
std::unique_ptr<NEB_CTextStoreNode> MMS_CPeerAttributes::trimService(NEB_CTextStoreNode &service, int &budget) {
  auto trimmed = std::make_unique<NEB_CTextStoreNode>(*service.getName());
  std::vector<NEB_CTextStoreNode *> kept;
  for (NEB_CTextStoreNode *child = service.getFirstChild(); child != nullptr; child = service.getNextChild()) {
    if (!usable(*child->getName()) || valueBytes(*child) > MAX_VALUE_BYTES)
      continue;
    bool replaced = false;
    for (NEB_CTextStoreNode *&each : kept) {
      if (each->getName()->strcmp(*child->getName()) == 0) {
        each = child;
        replaced = true;
      }
    }
    if (!replaced && int(kept.size()) < MAX_ATTRIBUTES)
      kept.push_back(child);
  }
  budget -= mms::utf8Bytes(*service.getName());
  for (NEB_CTextStoreNode *child : kept) {
    int bytes = bytesOf(*child);
    if (bytes > budget)
      continue;
    budget -= bytes;
    trimmed->addChild(valueOnlyCopy(*child), true);
  }
  return trimmed;
}

std::unique_ptr<NEB_CTextStoreNode> MMS_CPeerAttributes::trimService(NEB_CTextStoreNode &service) {
  int budget = MAX_PEER_BYTES;
  return trimService(service, budget);
}

std::unique_ptr<NEB_CTextStoreNode> MMS_CPeerAttributes::trimTree(NEB_CTextStoreNode &top) {
  auto trimmed = std::make_unique<NEB_CTextStoreNode>(*top.getName());
  int kept = 0;
  int budget = MAX_PEER_BYTES;
  for (NEB_CTextStoreNode *service = top.getFirstChild(); service != nullptr && kept < MAX_SERVICES;
       service = top.getNextChild()) {
    if (!usable(*service->getName()) || trimmed->findChildNode(*service->getName(), _T('\0')) != nullptr ||
        mms::utf8Bytes(*service->getName()) > budget)
      continue;
    trimmed->addChild(trimService(*service, budget).release(), true);
    ++kept;
  }
  return trimmed;
}

std::unique_ptr<NEB_CTextStoreNode> MMS_CPeerAttributes::admissible(NEB_CTextStoreNode *top,
                                                                    NEB_CTextStoreNode &service) {
  if (!usable(*service.getName()))
    return nullptr;
  int total = bytesOfTree(top);
  NEB_CTextStoreNode *present = top != nullptr ? top->findChildNode(*service.getName(), _T('\0')) : nullptr;
  if (present == nullptr) {
    if (top != nullptr && countChildren(*top) >= MAX_SERVICES)
      return nullptr;
    int budget = MAX_PEER_BYTES - total;
    if (mms::utf8Bytes(*service.getName()) > budget)
      return nullptr;
    return trimService(service, budget);
  }
  auto part = std::make_unique<NEB_CTextStoreNode>(*service.getName());
  int room = MAX_ATTRIBUTES - countChildren(*present);
  for (NEB_CTextStoreNode *child = service.getFirstChild(); child != nullptr; child = service.getNextChild()) {
    NEB_CTextStoreNode *old = present->findChildNode(*child->getName(), _T('\0'));
    int change = bytesOf(*child) - (old != nullptr ? bytesOf(*old) : 0);
    if ((old == nullptr && room <= 0) || total + change > MAX_PEER_BYTES)
      continue;
    if (old == nullptr)
      --room;
    total += change;
    part->addChild(new NEB_CTextStoreNode(*child), false);
  }
  return part;
}
