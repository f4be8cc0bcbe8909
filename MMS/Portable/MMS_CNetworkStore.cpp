/*
 * Keeps a history of network names, newest first, and rewrites its file after every change. The
 * methods that change or read the list take the recursive lock and then use indexOf, load and
 * save, which take no lock themselves. Call initialize first, because it sets the path that save
 * writes to. When a save fails, the change stays in memory and the error is returned.
 */
#include "MMS_CNetworkStore.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "NEB_CTextStore.h"

namespace {
const TCHAR kFile[] = _T("MMS/Portable/MMS_CNetworkStore");
const TCHAR kClass[] = _T("MMS_CNetworkStore");

MMS_CNetworkStore *s_instance = nullptr;
} // namespace

MMS_CNetworkStore *MMS_CNetworkStore::getInstance() {
  if (s_instance == nullptr)
    s_instance = new MMS_CNetworkStore();
  return s_instance;
}

// Saves nothing, since each change was written when it was made.
void MMS_CNetworkStore::shutdown() {
  delete s_instance;
  s_instance = nullptr;
}

// Counts WCHAR units, not characters: with a 16-bit WCHAR, a character stored as a surrogate pair
// counts as two.
int MMS_CNetworkStore::nameLength(const LUM_CString &name) {
  LUM_CCharBuffer<WCHAR> wide = name.wc_str();
  const WCHAR *chars = wide;
  int length = 0;
  while (chars[length] != 0)
    ++length;
  return length;
}

int MMS_CNetworkStore::initialize() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  LUM_CString folder = dataDir + _T("/Networks");
  m_cPath = folder + _T("/NetworkStore.mbr");
  m_names.clear();
  if (LUM_CDir::testPathExists(folder) != 0) {
    int result = LUM_CDir::makeDir(folder);
    if (result != 0) {
      LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("initialize"), result, 0,
                                                   _T("cannot create directory for networks"), 0);
      return result;
    }
  }
  // No file yet means an empty history, not an error.
  if (LUM_CDir::testFileExists(m_cPath) != 0)
    return 0;
  return load();
}

int MMS_CNetworkStore::load() {
  NEB_CTextStore store(true);
  int result = store.loadFromFile(m_cPath);
  if (result != 0)
    return result;
  NEB_CTextStoreNode *top = store.getTopNode();
  if (top == nullptr)
    return 0;
  for (NEB_CTextStoreNode *child = top->getFirstChild(); child != nullptr; child = top->getNextChild()) {
    const LUM_CString *value = child->getValue();
    // An entry without a value ends the load with an error, but the names read before it stay in
    // the list.
    if (value == nullptr)
      return ERR_ENTRY_NO_VALUE;
    m_names.push_back(*value);
  }
  return 0;
}

int MMS_CNetworkStore::save() {
  NEB_CTextStore store(true);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("Network History")));
  for (const LUM_CString &name : m_names) {
    auto *entry = new NEB_CTextStoreNode(LUM_CString(_T("Network")));
    entry->setValue(name);
    top->addChild(entry, true);
  }
  store.setTopNode(top);
  return store.saveToFile(m_cPath);
}

// Ignores case and returns the first match, or -1 when there is none.
int MMS_CNetworkStore::indexOf(const LUM_CString &name) const {
  for (size_t i = 0; i < m_names.size(); ++i)
    if (m_names[i].stricmp(name) == 0)
      return int(i);
  return -1;
}

int MMS_CNetworkStore::addName(const LUM_CString &name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (nameLength(name) > MAX_NAME_LENGTH)
    return ERR_NAME_TOO_LONG;
  // Moves a known name to the front in its new spelling: adding "b" to A, B, C gives b, A, C. The
  // loop removes every match, because load does not check the file for duplicates.
  for (int index = indexOf(name); index >= 0; index = indexOf(name))
    m_names.erase(m_names.begin() + index);
  m_names.insert(m_names.begin(), name);
  // Names beyond the limit fall off the end, where the oldest are.
  if (int(m_names.size()) > MAX_NETWORKS)
    m_names.resize(MAX_NETWORKS);
  return save();
}

int MMS_CNetworkStore::removeName(const LUM_CString &name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int index = indexOf(name);
  if (index < 0)
    return ERR_NAME_ABSENT;
  m_names.erase(m_names.begin() + index);
  return save();
}

int MMS_CNetworkStore::renameName(const LUM_CString &oldName, const LUM_CString &newName) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The comparison ignores case, so changing only the case of a name in the list also gives
  // ERR_NAME_PRESENT.
  if (indexOf(newName) >= 0)
    return ERR_NAME_PRESENT;
  int index = indexOf(oldName);
  if (index < 0)
    return ERR_NAME_ABSENT;
  // A name the list could never have been given by setting it is refused here as well.
  if (nameLength(newName) > MAX_NAME_LENGTH)
    return ERR_NAME_TOO_LONG;
  // The renamed entry keeps its place in the order.
  m_names[size_t(index)] = newName;
  return save();
}

// Index 0 is the newest name. The index holds only until the list next changes, as the lock is
// released on return.
int MMS_CNetworkStore::findName(const LUM_CString &name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return indexOf(name);
}

void MMS_CNetworkStore::getNames(std::vector<LUM_CString> &names) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  names = m_names;
}

void MMS_CNetworkStore::getFileName(LUM_CString &path) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  path = m_cPath;
}
