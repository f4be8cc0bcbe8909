/*
 * Loads the program's settings from config.xml in the application folder and keeps them in one
 * shared instance. initialize builds the path and loadFile parses the file, passing each top-level
 * element it recognises to the handler for that element and skipping the others. The handlers
 * append to the address and resource lists or set the web host, so a second load adds to what is
 * already there. The getters hand out copies of the lists.
 */
#include "NEB_CConfigFile.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_CTextStore.h"

namespace {

const TCHAR *const kFile = _T("LUM/src/CConfigFile/portable/NEB_CConfigFile");
const TCHAR *const kClass = _T("NEB_CConfigFile");

// Letter case is ignored, so "webhost" and "WebHost" name the same element.
bool isNamed(NEB_CTextStoreNode *node, const TCHAR *name) { return node->getName()->stricmp(name) == 0; }

} // namespace

NEB_CConfigFile *NEB_CConfigFile::m_pInstance = nullptr;

NEB_CConfigFile *NEB_CConfigFile::getInstance() {
  if (!m_pInstance)
    m_pInstance = new NEB_CConfigFile;
  return m_pInstance;
}

// Deletes the object itself, so pointers obtained earlier from getInstance become invalid. The
// static pointer is cleared first, and a later getInstance then builds a new instance with nothing
// loaded.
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
  // A file that loads but has no top node counts as an empty configuration, not as an error.
  NEB_CTextStoreNode *top = store.getTopNode();
  if (!top)
    return 0;
  // getNextChild takes no argument, so the parent node keeps the position of the walk. The
  // handlers walk other nodes and leave this loop's position alone.
  for (NEB_CTextStoreNode *child = top->getFirstChild(); child; child = top->getNextChild()) {
    if (isNamed(child, _T("RemoteAddrs")))
      processRemoteAddrsNode(child);
    else if (isNamed(child, _T("SharedResources")))
      processSharedResourcesNode(child);
    else if (isNamed(child, _T("WebHost")))
      processWebHostNode(child);
  }
  return 0;
}

// The pages are opened through the shell: only a plain web address, without blanks or
// anything that would end or extend the host ("/", "?", "#"), and without a trailing "/"
// since every page path starts with one.
void NEB_CConfigFile::processWebHostNode(NEB_CTextStoreNode *node) {
  const LUM_CString *text = node->getData();
  if (!text)
    return;
  LUM_CString host = *text;
  const int length = host.strlen();
  int start = 0;
  if (host.leftString(8).stricmp(_T("https://")) == 0)
    start = 8;
  else if (host.leftString(7).stricmp(_T("http://")) == 0)
    start = 7;
  if (start == 0 || length <= start)
    return;
  for (int i = start; i < length; ++i) {
    const TCHAR c = host[i];
    const bool allowed = (c >= _T('a') && c <= _T('z')) || (c >= _T('A') && c <= _T('Z')) ||
                         (c >= _T('0') && c <= _T('9')) || c == _T('.') || c == _T('-') || c == _T(':') ||
                         c == _T('[') || c == _T(']');
    if (!allowed)
      return;
  }
  m_webHost = host;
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
    // These defaults hold when the entry has no such field: read-only access and drive E:.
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
        // Only "ReadOnly", in any letter case, gives 0; other text gives 1.
        resource.readWrite = text->stricmp(_T("ReadOnly")) == 0 ? 0 : 1;
      } else if (isNamed(field, _T("DefaultDrive"))) {
        resource.defaultDrive = *text;
        // Makes "F" and "F:" both end up as "F:".
        if (resource.defaultDrive.rightChar() != _T(':'))
          resource.defaultDrive += _T(':');
      }
    }
    // An incomplete entry is dropped and loading goes on; the trace appears only if a handler
    // exists and its mask includes 0x80.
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
