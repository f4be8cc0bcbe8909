/*
 * Holds the instant networks in memory under integer handles and keeps the permanent ones in an
 * XML file. The operations on the entries take the lock and call loadOnce, so the file is read at
 * the first use. Changes then stay in memory until commit writes the permanent entries back;
 * pending ones are left out of the file. add, find, fillResults and loadOnce take no lock
 * themselves and must be called with it held. readFile and readDocument touch no members, so
 * importFile can parse before it takes the lock.
 */
#include "NEB_VREN_CNetworkStore.h"

#include "NEB_VREN_CWepKey.h"

#include "LUM_CError.h"
#include "NEB_CBuffer.h"
#include "NEB_CTextStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const TCHAR *const kFile = _T("VREN/com/Desktop/NEB_VREN_CNetworkStore");
const TCHAR *const kClass = _T("NEB_VREN_CNetworkStore");

// Without an installed error handler the message is dropped.
void report(const TCHAR *method, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, method, 0, 0, text, 0);
}

// The text of a record field, up to its terminator or the end of the field.
LUM_CString textOf(const WCHAR *field, size_t capacity) {
  // The copy supplies a terminator after the last character, so a field filled to its end is still
  // read correctly.
  std::u16string copy(field, field + capacity);
  return LUM_CString(copy.c_str());
}

size_t lengthOf(const WCHAR *field, size_t capacity) {
  size_t length = 0;
  while (length < capacity && field[length] != 0)
    ++length;
  return length;
}

// False when the text does not fit the field with its terminator.
bool copyInto(WCHAR *field, size_t capacity, const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *source = wide;
  size_t length = std::char_traits<WCHAR>::length(source);
  // The capacity includes the terminator: a field of 25 takes at most 24 characters. A longer text
  // is refused, not cut, and the field is left as it was.
  if (length >= capacity)
    return false;
  std::copy(source, source + length + 1, field);
  return true;
}

// A small number attribute within [0, highest]; false when missing or out of range.
bool numberOf(NEB_CTextStoreNode &node, const TCHAR *name, int highest, int &value) {
  LUM_CString text;
  if (!node.getAttributeValue(LUM_CString(name), text))
    return false;
  std::string digits = static_cast<const char *>(text.mb_str());
  // Exactly one digit is accepted, so highest must not exceed 9. With highest 2, "2" passes, while
  // "3", "02" and an empty text are refused.
  if (digits.size() != 1 || digits[0] < '0' || digits[0] > '0' + highest)
    return false;
  value = digits[0] - '0';
  return true;
}

void setAttribute(NEB_CTextStoreNode &node, const TCHAR *name, const LUM_CString &value) {
  node.addAttribute(NEB_CTextStoreAttribute(LUM_CString(name), value));
}

// The file a path names after its links (also a link to a file not yet made); ELOOP for a loop,
// or the errno of a link that cannot be read.
int resolveLinks(const std::string &path, std::string &target) {
  target = path;
  // The limit on hops ends a loop of links, which would otherwise never reach a plain file.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    // A missing file is a valid result: it is the place where the new file will be made.
    if (::lstat(target.c_str(), &info) != 0)
      return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode))
      return 0;
    // Some file systems report size 0 for a link, hence the fallback. The extra byte tells a
    // complete text from a cut one: if readlink fills the whole buffer, the text may have been
    // longer and is refused.
    std::string link(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length <= 0 || size_t(length) >= link.size())
      return length < 0 ? errno : ENAMETOOLONG;
    link.resize(size_t(length));
    size_t slash = target.rfind('/');
    // A relative link counts from the folder that holds it: "/home/a/nets.xml" pointing to
    // "../sync/n.xml" becomes "/home/a/../sync/n.xml". An absolute link replaces the path
    // entirely.
    target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
  }
  return ELOOP;
}

// Writes the bytes beside the target, owner-only, and renames them into its place; 0 or errno.
// A file that is a link (to a synced folder, say) stays one: what it points to is replaced.
int writePrivately(const std::string &link, const unsigned char *bytes, size_t length) {
  std::string path;
  if (int error = resolveLinks(link, path); error != 0)
    return error;
  // Made beside the resolved file, not beside the link, so that rename stays on one file system
  // and leaves the link in place.
  std::string temporary = path + ".XXXXXX";
  int file = ::mkstemp(temporary.data());
  if (file < 0)
    return errno;
  int error = ::fchmod(file, 0600) != 0 ? errno : 0;
  // An interrupted write sets no error and leaves the position unchanged, so the same bytes are
  // tried again.
  for (size_t done = 0; error == 0 && done < length;) {
    ssize_t wrote = ::write(file, bytes + done, length - done);
    if (wrote < 0 && errno != EINTR)
      error = errno;
    else if (wrote > 0)
      done += size_t(wrote);
  }
  if (error == 0 && ::fsync(file) != 0)
    error = errno;
  if (::close(file) != 0 && error == 0)
    error = errno;
  // Reached without error just when the bytes are written, synced and closed; until then the old
  // file stays untouched.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
    error = errno;
  if (error != 0)
    ::unlink(temporary.c_str());
  return error;
}
} // namespace

NEB_VREN_CNetworkStore::NEB_VREN_CNetworkStore(const LUM_CString &path) : m_path(path) {}

void NEB_VREN_CNetworkStore::loadOnce() {
  if (m_bLoaded)
    return;
  // Set before the reading, so a failed load is not repeated at each call; the store then goes on
  // with an empty list.
  m_bLoaded = true;
  std::string path = static_cast<const char *>(m_path.mb_str());
  struct stat info;
  // No file yet is the normal first start, and leaves the list empty without a report.
  if (::stat(path.c_str(), &info) != 0)
    return;
  std::vector<NEB_VREN_TNetworkInfo> networks;
  if (FAILED(readFile(m_path, networks))) {
    // Kept aside rather than overwritten by the next commit: the user's networks may be
    // recovered from it.
    std::string aside = path + ".unreadable";
    ::rename(path.c_str(), aside.c_str());
    report(_T("loadOnce"), LUM_CString(_T("the saved instant networks cannot be read; the file is now ")) +
                               LUM_CString(aside.c_str()));
    return;
  }
  // The file carries no status, since commit writes permanent networks alone; it is restored here.
  for (NEB_VREN_TNetworkInfo &network : networks) {
    network.eStatus = NEB_VREN_ENetworkStatus_PERMANENT;
    add(network);
  }
}

// After a failure the vector may already hold the networks read before the bad one, so callers
// must discard it, as loadOnce and importFile do.
HRESULT NEB_VREN_CNetworkStore::readFile(const LUM_CString &path, std::vector<NEB_VREN_TNetworkInfo> &networks) {
  std::ifstream in(static_cast<const char *>(path.mb_str()), std::ios::binary);
  if (!in)
    return E_ACCESSDENIED;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return E_ACCESSDENIED;
  // XML needs no declaration, but the document reader knows XML by it.
  size_t first = bytes.find_first_not_of(" \t\r\n");
  // A file beginning with "<InstantNetworks>" gets the declaration put in front, at position 0,
  // since XML allows no white space before it. Content that does not begin with '<' goes to the
  // reader unchanged.
  if (first != std::string::npos && bytes.compare(first, 2, "<?") != 0 && bytes[first] == '<')
    bytes.insert(0, "<?xml version='1.0'?>");
  NEB_CBuffer buffer(reinterpret_cast<unsigned char *>(bytes.data()), unsigned(bytes.size()), true);
  NEB_CTextStore document(false);
  if (document.loadFromBuffer(buffer) != 0 || !readDocument(document, networks))
    return E_INVALID_FORMAT;
  return S_OK;
}

// All or nothing: one unknown element, missing attribute or overlong text rejects the whole
// document.
bool NEB_VREN_CNetworkStore::readDocument(NEB_CTextStore &document, std::vector<NEB_VREN_TNetworkInfo> &networks) {
  NEB_CTextStoreNode *top = document.getTopNode();
  if (top == nullptr || *top->getName() != _T("InstantNetworks"))
    return false;
  // The parent node keeps the position of this walk, so the loop body must not start another walk
  // over the children of top.
  for (NEB_CTextStoreNode *node = top->getFirstChild(); node != nullptr; node = top->getNextChild()) {
    if (*node->getName() != _T("Network"))
      return false;
    NEB_VREN_TNetworkInfo info{};
    LUM_CString name, ssid, key;
    int keyLength = 0, keyEntry = 0, editable = 0;
    if (!node->getAttributeValue(LUM_CString(_T("Name")), name) ||
        !node->getAttributeValue(LUM_CString(_T("SSID")), ssid) ||
        !node->getAttributeValue(LUM_CString(_T("Key")), key) || !numberOf(*node, _T("KeyLength"), 2, keyLength) ||
        !numberOf(*node, _T("KeyEntry"), 1, keyEntry) || !numberOf(*node, _T("Editable"), 1, editable))
      return false;
    // The sizes are those of the record's fields with their terminators, leaving 24 characters for
    // the name, 32 for the SSID and 64 for the key.
    if (!copyInto(info.wcszFriendlyName, 25, name) || !copyInto(info.wcszSSID, 33, ssid) ||
        !copyInto(info.wcszWEPKey, 65, key))
      return false;
    info.eKeyLength = NEB_VREN_EKeyLength(keyLength);
    info.eKeyEntryMethod = NEB_VREN_EKeyEntryMethod(keyEntry);
    info.bEditable = char(editable);
    if (!isComplete(info))
      return false;
    networks.push_back(info);
  }
  return true;
}

// A network needs a name and an SSID; its key is checked only when it is used, so that a
// saved network with a key the adapter refuses is kept and shown rather than lost.
bool NEB_VREN_CNetworkStore::isComplete(const NEB_VREN_TNetworkInfo &info) {
  // The range tests matter most for set, whose caller supplies the enum values directly; numbers
  // from a file were already limited by numberOf.
  return info.wcszFriendlyName[0] != 0 && info.wcszSSID[0] != 0 && info.eKeyLength >= NEB_VREN_EKeyLength_NOWEP &&
         info.eKeyLength <= NEB_VREN_EKeyLength_104BIT && info.eKeyEntryMethod >= NEB_VREN_EKeyEntryMethod_DIRECT &&
         info.eKeyEntryMethod <= NEB_VREN_EKeyEntryMethod_PASSPHRASE;
}

// Handles count upwards and are not given out again after a removal, so a stale handle finds
// nothing instead of another network. Nothing is checked here; that is up to the callers.
int NEB_VREN_CNetworkStore::add(const NEB_VREN_TNetworkInfo &info) {
  Entry entry{m_nNextHandle++, info};
  m_entries.push_back(entry);
  return entry.handle;
}

// The pointer leads into m_entries: use it under the same lock and before the list changes.
NEB_VREN_CNetworkStore::Entry *NEB_VREN_CNetworkStore::find(int handle) {
  for (Entry &entry : m_entries)
    if (entry.handle == handle)
      return &entry;
  return nullptr;
}

// Reports name conflicts and the state of the key for a network, stored or merely proposed. The
// results are optional.
void NEB_VREN_CNetworkStore::fillResults(const NEB_VREN_TNetworkInfo &info, int handle,
                                         NEB_VREN_TParseResults *results) {
  if (results == nullptr)
    return;
  *results = NEB_VREN_TParseResults{};
  size_t length = lengthOf(info.wcszFriendlyName, 25);
  for (const Entry &entry : m_entries) {
    // An entry does not conflict with itself, and names are compared within one status: a pending
    // network may share its name with a permanent one without being listed.
    if (entry.handle == handle || entry.info.eStatus != info.eStatus ||
        std::u16string(entry.info.wcszFriendlyName, lengthOf(entry.info.wcszFriendlyName, 25)) !=
            std::u16string(info.wcszFriendlyName, length))
      continue;
    // The list stops at 20 handles but the count goes on: 23 conflicts give a count of 23 and the
    // first 20 handles. Code that walks the list must stop at 20.
    if (results->nFriendlyNameConflicts < 20)
      results->FriendlyNameConflictsList[results->nFriendlyNameConflicts] = entry.handle;
    ++results->nFriendlyNameConflicts;
  }
  // A network without WEP has no key to be wrong, so it passes.
  results->bKeyCheckResult = char(info.eKeyLength == NEB_VREN_EKeyLength_NOWEP
                                      ? 1
                                      : NEB_VREN_CWepKey::check(info.wcszWEPKey, info.eKeyLength) != 0);
}

// Walks the networks of one status in list order, starting from -1. With handles 1 permanent, 2
// pending and 3 permanent, asking for the permanent one after 1 skips 2 and gives 3. E_FAIL means
// the end, but also that the current handle is no longer in the list; next is then left unchanged.
HRESULT NEB_VREN_CNetworkStore::getNext(NEB_VREN_ENetworkStatus status, int current, int *next) {
  if (next == nullptr)
    return E_POINTER;
  std::lock_guard guard(m_lock);
  loadOnce();
  bool passed = current == -1;
  for (const Entry &entry : m_entries) {
    if (passed && entry.info.eStatus == status) {
      *next = entry.handle;
      return S_OK;
    }
    passed = passed || entry.handle == current;
  }
  return E_FAIL;
}

// Hands out a copy made under the lock, so later changes to the store do not reach the caller's
// record.
HRESULT NEB_VREN_CNetworkStore::get(int handle, NEB_VREN_TNetworkInfo *info, NEB_VREN_TParseResults *results) {
  if (info == nullptr)
    return E_POINTER;
  std::lock_guard guard(m_lock);
  loadOnce();
  Entry *entry = find(handle);
  if (entry == nullptr)
    return E_INVALIDARG;
  *info = entry->info;
  fillResults(entry->info, handle, results);
  return S_OK;
}

// A handle of -1 adds a network and receives its new handle; another value replaces that entry.
// Name conflicts are reported in the results but do not prevent storing.
HRESULT NEB_VREN_CNetworkStore::set(const NEB_VREN_TNetworkInfo *info, int *handle, NEB_VREN_TParseResults *results) {
  if (info == nullptr || handle == nullptr)
    return E_POINTER;
  // Working on a copy leaves the caller's record as it was while texts are cut and the key is
  // cleared.
  NEB_VREN_TNetworkInfo copy = *info;
  // Unterminated texts are cut at their fields' ends rather than read past them.
  copy.wcszFriendlyName[24] = copy.wcszSSID[32] = copy.wcszWEPKey[64] = 0;
  // A key left over from an earlier choice would otherwise be kept and later written to the file.
  if (copy.eKeyLength == NEB_VREN_EKeyLength_NOWEP)
    copy.wcszWEPKey[0] = 0;
  std::lock_guard guard(m_lock);
  loadOnce();
  Entry *entry = *handle == -1 ? nullptr : find(*handle);
  // Filled before the checks, so that the caller can see the key's state and the conflicts even
  // when the network is refused.
  fillResults(copy, *handle, results);
  if (!isComplete(copy) || (*handle != -1 && entry == nullptr) ||
      (copy.eStatus != NEB_VREN_ENetworkStatus_PENDING && copy.eStatus != NEB_VREN_ENetworkStatus_PERMANENT))
    return E_INVALIDARG;
  // A key the adapter would refuse is not stored: the user is told now, not when entering.
  if (copy.eKeyLength != NEB_VREN_EKeyLength_NOWEP && NEB_VREN_CWepKey::check(copy.wcszWEPKey, copy.eKeyLength) == 0)
    return E_INVALIDARG;
  // The limit counts networks of the same status: a full set of pending ones does not stop a
  // permanent one from being added.
  if (entry == nullptr) {
    int count = 0;
    for (const Entry &each : m_entries)
      count += each.info.eStatus == copy.eStatus ? 1 : 0;
    if (count >= MAX_NETWORKS)
      return E_TOO_MANY_NETWORKS;
    *handle = add(copy);
    return S_OK;
  }
  // The stored entry decides, not the new record. An editable network can thus be made read-only
  // here, but afterwards this method no longer changes it.
  if (entry->info.bEditable == 0)
    return E_ACCESSDENIED;
  entry->info = copy;
  return S_OK;
}

HRESULT NEB_VREN_CNetworkStore::remove(int handle) {
  std::lock_guard guard(m_lock);
  loadOnce();
  for (auto at = m_entries.begin(); at != m_entries.end(); ++at)
    if (at->handle == handle) {
      // Erasing invalidates the iterator, so the method returns at once. The file keeps the
      // network until the next commit.
      m_entries.erase(at);
      return S_OK;
    }
  return E_INVALIDARG;
}

// Imported networks join as pending, so commit leaves them out until set gives them the permanent
// status. The file is read before the lock is taken, so other calls need not wait for it, and a
// bad file changes nothing in the list.
HRESULT NEB_VREN_CNetworkStore::importFile(const LUM_CString &path) {
  std::vector<NEB_VREN_TNetworkInfo> networks;
  HRESULT result = readFile(path, networks);
  if (FAILED(result))
    return result;
  if (networks.size() > size_t(MAX_NETWORKS))
    return E_TOO_MANY_NETWORKS;
  std::lock_guard guard(m_lock);
  loadOnce();
  for (NEB_VREN_TNetworkInfo &network : networks) {
    network.eStatus = NEB_VREN_ENetworkStatus_PENDING;
    add(network);
  }
  return S_OK;
}

// The document is built under the lock but written after its release, so a slow disk does not hold
// up other calls.
HRESULT NEB_VREN_CNetworkStore::commit() {
  NEB_CTextStore document(false);
  document.setWriteXML(true);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("InstantNetworks")));
  document.setTopNode(top);
  {
    std::lock_guard guard(m_lock);
    // Needed even here: a commit as the very first call would otherwise replace the saved networks
    // with an empty list.
    loadOnce();
    for (const Entry &entry : m_entries) {
      if (entry.info.eStatus != NEB_VREN_ENetworkStatus_PERMANENT)
        continue;
      const NEB_VREN_TNetworkInfo &info = entry.info;
      auto *node = new NEB_CTextStoreNode(LUM_CString(_T("Network")));
      setAttribute(*node, _T("Name"), textOf(info.wcszFriendlyName, 25));
      setAttribute(*node, _T("SSID"), textOf(info.wcszSSID, 33));
      setAttribute(*node, _T("KeyLength"), LUM_CString(int(info.eKeyLength)));
      setAttribute(*node, _T("Key"), textOf(info.wcszWEPKey, 65));
      setAttribute(*node, _T("KeyEntry"), LUM_CString(int(info.eKeyEntryMethod)));
      // Written as exactly 0 or 1, because numberOf refuses anything else when the file is read
      // back.
      setAttribute(*node, _T("Editable"), LUM_CString(info.bEditable != 0 ? 1 : 0));
      top->addChild(node, true);
    }
  }
  NEB_CBuffer buffer;
  if (document.saveToBuffer(buffer) != 0)
    return E_FAIL;
  int error = writePrivately(static_cast<const char *>(m_path.mb_str()), buffer.getData(), buffer.getLength());
  if (error == 0)
    return S_OK;
  // The caller gets just E_FAIL; the errno goes into the report.
  report(_T("commit"), LUM_CString(_T("the instant networks cannot be saved: error ")) + error);
  return E_FAIL;
}

// Adds to the counters without clearing them, so the caller must pass a state that starts at zero.
void NEB_VREN_CNetworkStore::count(NEB_VREN_TInstantNetworksState &state) {
  std::lock_guard guard(m_lock);
  loadOnce();
  for (const Entry &entry : m_entries) {
    bool pending = entry.info.eStatus == NEB_VREN_ENetworkStatus_PENDING;
    state.nNumPendingNetworks += pending ? 1 : 0;
    // set, loadOnce and importFile store no status besides pending and permanent, so what is not
    // pending is permanent.
    state.nNumPermanentNetworks += pending ? 0 : 1;
    state.nNumReadOnlyNetworks += entry.info.bEditable == 0 ? 1 : 0;
    // set refuses such keys, so the errors counted here come from networks read from a file, where
    // a bad key is tolerated.
    state.nNumCurrErrors += entry.info.eKeyLength != NEB_VREN_EKeyLength_NOWEP &&
                                    NEB_VREN_CWepKey::check(entry.info.wcszWEPKey, entry.info.eKeyLength) == 0
                                ? 1
                                : 0;
  }
}

// The name must be non-null and terminated. The comparison is exact, including case; of several
// permanent networks with the same name the first in the list is returned, and -1 means none.
int NEB_VREN_CNetworkStore::findPermanent(const WCHAR *name) {
  std::lock_guard guard(m_lock);
  loadOnce();
  for (const Entry &entry : m_entries)
    if (entry.info.eStatus == NEB_VREN_ENetworkStatus_PERMANENT &&
        std::u16string(entry.info.wcszFriendlyName, lengthOf(entry.info.wcszFriendlyName, 25)) == name)
      return entry.handle;
  return -1;
}
