#include "NEB_CConfigFile.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_CTextStore.h"

namespace {

const TCHAR *const kFile = _T("LUM/src/CConfigFile/portable/NEB_CConfigFile");
const TCHAR *const kClass = _T("NEB_CConfigFile");

bool isNamed(NEB_CTextStoreNode *node, const TCHAR *name) { return node->getName()->stricmp(name) == 0; }

} // namespace

NEB_CConfigFile *NEB_CConfigFile::m_pInstance = nullptr;

NEB_CConfigFile *NEB_CConfigFile::getInstance() {
  if (!m_pInstance)
    m_pInstance = new NEB_CConfigFile;
  return m_pInstance;
}

void NEB_CConfigFile::shutdown() {
  if (m_pInstance == this)
    m_pInstance = nullptr;
  delete this;
}

int NEB_CConfigFile::initialize() {
  LUM_ASSERT_AT(LUM_CApp::getInstance()->isInitialized(), kFile, __LINE__, kClass, _T("initialize"));
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  return loadFile(folder + _T("/config.xml"));
}

int NEB_CConfigFile::loadFile(const LUM_CString &path) {
  NEB_CTextStore store(false);
  const int result = store.loadFromFile(path);
  if (result != 0)
    return result;
  NEB_CTextStoreNode *top = store.getTopNode();
  if (!top)
    return 0;
  for (NEB_CTextStoreNode *child = top->getFirstChild(); child; child = top->getNextChild()) {
    if (isNamed(child, _T("RemoteAddrs")))
      processRemoteAddrsNode(child);
    else if (isNamed(child, _T("SharedResources")))
      processSharedResourcesNode(child);
  }
  return 0;
}

void NEB_CConfigFile::processRemoteAddrsNode(NEB_CTextStoreNode *node) {
  for (NEB_CTextStoreNode *child = node->getFirstChild(); child; child = node->getNextChild()) {
    if (isNamed(child, _T("Address")) && child->getData())
      m_remoteAddrs.push_back(*child->getData());
  }
}

void NEB_CConfigFile::processSharedResourcesNode(NEB_CTextStoreNode *node) {
  for (NEB_CTextStoreNode *entry = node->getFirstChild(); entry; entry = node->getNextChild()) {
    const bool isPrinter = isNamed(entry, _T("Printer"));
    if (!isPrinter && !isNamed(entry, _T("Folder")))
      continue;
    TSharedResource resource;
    resource.isPrinter = isPrinter ? 1 : 0;
    resource.readWrite = 0;
    resource.defaultDrive = _T("E:");
    bool hasName = false;
    bool hasPath = false;
    // A field element without text counts as absent: a resource never gets an empty name or
    // path, and an empty permission keeps it read-only.
    for (NEB_CTextStoreNode *field = entry->getFirstChild(); field; field = entry->getNextChild()) {
      const LUM_CString *text = field->getData();
      if (!text)
        continue;
      if (isNamed(field, _T("DisplayName"))) {
        resource.displayName = *text;
        hasName = true;
      } else if (isNamed(field, _T("Path"))) {
        resource.path = *text;
        hasPath = true;
      } else if (isNamed(field, _T("Permissions"))) {
        resource.readWrite = text->stricmp(_T("ReadOnly")) == 0 ? 0 : 1;
      } else if (isNamed(field, _T("DefaultDrive"))) {
        resource.defaultDrive = *text;
        if (resource.defaultDrive.rightChar() != _T(':'))
          resource.defaultDrive += _T(':');
      }
    }
    if (hasName && hasPath) {
      m_sharedResources.push_back(resource);
    } else if (LUM_CError::m_pcErrorHandlerGlb && (LUM_CError::m_pcErrorHandlerGlb->getCumulativeTraceMask() & 0x80)) {
      LUM_CError::m_pcErrorHandlerGlb->trace(0x80, 2, kFile, __LINE__, kClass, _T("processSharedResourcesNode"),
                                             _T("Invalid shared resource node, missing name and/or path"));
    }
  }
}

void NEB_CConfigFile::getRemoteAddrs(std::vector<LUM_CString> &addresses) const { addresses = m_remoteAddrs; }

void NEB_CConfigFile::getSharedResources(std::vector<TSharedResource> &resources) const { resources = m_sharedResources; }
