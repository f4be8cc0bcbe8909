#include "MMS_CPeerAttributes.h"

namespace {
// Names are looked up as paths with "/" between them: an empty name or one holding "/" can
// never be found again, so it is not kept.
bool usable(const LUM_CString &name) { return !name.isEmpty() && name.strchr(_T('/')) < 0; }

NEB_CTextStoreNode *valueOnlyCopy(NEB_CTextStoreNode &attribute) {
  auto *copy = new NEB_CTextStoreNode(*attribute.getName());
  if (const LUM_CString *value = attribute.getValue())
    copy->setValue(*value);
  return copy;
}
} // namespace

int MMS_CPeerAttributes::countChildren(NEB_CTextStoreNode &node) {
  int count = 0;
  for (NEB_CTextStoreNode *child = node.getFirstChild(); child != nullptr; child = node.getNextChild())
    ++count;
  return count;
}

std::unique_ptr<NEB_CTextStoreNode> MMS_CPeerAttributes::trimService(NEB_CTextStoreNode &service) {
  auto trimmed = std::make_unique<NEB_CTextStoreNode>(*service.getName());
  int kept = 0;
  for (NEB_CTextStoreNode *child = service.getFirstChild(); child != nullptr; child = service.getNextChild()) {
    if (!usable(*child->getName()))
      continue;
    bool replaces = trimmed->findChildNode(*child->getName(), _T('\0')) != nullptr;
    if (!replaces && kept == MAX_ATTRIBUTES)
      continue;
    trimmed->addChild(valueOnlyCopy(*child), false);
    if (!replaces)
      ++kept;
  }
  return trimmed;
}

std::unique_ptr<NEB_CTextStoreNode> MMS_CPeerAttributes::trimTree(NEB_CTextStoreNode &top) {
  auto trimmed = std::make_unique<NEB_CTextStoreNode>(*top.getName());
  int kept = 0;
  for (NEB_CTextStoreNode *service = top.getFirstChild(); service != nullptr && kept < MAX_SERVICES;
       service = top.getNextChild()) {
    if (!usable(*service->getName()) || trimmed->findChildNode(*service->getName(), _T('\0')) != nullptr)
      continue;
    trimmed->addChild(trimService(*service).release(), true);
    ++kept;
  }
  return trimmed;
}

std::unique_ptr<NEB_CTextStoreNode> MMS_CPeerAttributes::admissible(NEB_CTextStoreNode *top,
                                                                    NEB_CTextStoreNode &service) {
  if (!usable(*service.getName()))
    return nullptr;
  NEB_CTextStoreNode *present = top != nullptr ? top->findChildNode(*service.getName(), _T('\0')) : nullptr;
  if (present == nullptr) {
    if (top != nullptr && countChildren(*top) >= MAX_SERVICES)
      return nullptr;
    return std::make_unique<NEB_CTextStoreNode>(service);
  }
  auto part = std::make_unique<NEB_CTextStoreNode>(*service.getName());
  int room = MAX_ATTRIBUTES - countChildren(*present);
  for (NEB_CTextStoreNode *child = service.getFirstChild(); child != nullptr; child = service.getNextChild()) {
    if (present->findChildNode(*child->getName(), _T('\0')) == nullptr) {
      if (room <= 0)
        continue;
      --room;
    }
    part->addChild(new NEB_CTextStoreNode(*child), false);
  }
  return part;
}
