// The user's list of databases for replication, kept between runs as a small text store:
// "Database List", and below it one "Path" node per database with its "Title" as child.
#include "CfrmDBPicker.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "NEB_CBuffer.h"
#include "NEB_CTextStore.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
CDBListStore *s_store = nullptr;
CString s_filePath;

LUM_CString lumText(const CString &text) { return LUM_CString(static_cast<LPCTSTR>(text)); }
CString cText(const LUM_CString &text) { return CString(static_cast<const TCHAR *>(text)); }

// The file a path names: a symbolic link's target (followed to its end), else the path itself.
std::string fileBehind(const std::string &path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return current;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
    if (n <= 0)
      return current;
    target[n] = 0;
    const size_t slash = current.rfind('/');
    current = target[0] == '/' || slash == std::string::npos ? std::string(target)
                                                             : current.substr(0, slash + 1) + target;
  }
  return current;
}

bool writeAll(int file, const unsigned char *bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(file, bytes, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    length -= size_t(n);
  }
  return true;
}

// The new list goes to a file of its own beside the list and takes its place in one step, so a
// full disk or a crash leaves the previous list whole. Through a link the link's target is
// replaced, with its mode; the link stays.
bool replaceWith(const std::string &path, const NEB_CBuffer &bytes) {
  const std::string target = fileBehind(path);
  struct stat info {};
  const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  std::string temporary = target + ".XXXXXX";
  const int file = ::mkostemp(&temporary[0], O_CLOEXEC);
  if (file < 0)
    return false;
  bool written = ::fchmod(file, mode) == 0 && writeAll(file, bytes.getData(), bytes.getLength()) && ::fsync(file) == 0;
  written = ::close(file) == 0 && written;
  if (written && std::rename(temporary.c_str(), target.c_str()) == 0)
    return true;
  ::unlink(temporary.c_str());
  return false;
}
} // namespace

CDBListStore *CDBListStore::getInstance(int &error) {
  error = 0;
  if (s_store != nullptr)
    return s_store;
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppDataDir(folder);
  folder = folder + _T("/DB List");
  if (LUM_CDir::testPathExists(folder) != 0)
    error = LUM_CDir::makeDir(folder);
  s_filePath = cText(folder + _T("/DBList.txt"));
  s_store = new CDBListStore;
  return s_store;
}

void CDBListStore::release() {
  delete s_store;
  s_store = nullptr;
}

const CString &CDBListStore::filePath() { return s_filePath; }

void CDBListStore::saveDatabaseList(const NEB_CDBInfoList &databases) {
  std::lock_guard<std::mutex> hold(m_lock);
  NEB_CTextStore store(false);
  if (!databases.IsEmpty()) {
    auto *top = new NEB_CTextStoreNode(_T("Database List"));
    NEB_CDBInfo info;
    for (POSITION at = databases.GetHeadPosition(); at != nullptr;) {
      getNextDBInfo(databases, at, info);
      auto *path = new NEB_CTextStoreNode(_T("Path"));
      path->setValue(lumText(info.m_strPath));
      auto *title = new NEB_CTextStoreNode(_T("Title"));
      title->setValue(lumText(info.m_strTitle));
      path->addChild(title, true);
      top->addChild(path, true);
    }
    store.setTopNode(top);
  }
  // A failed save (no folder, a full disk) is not reported: the list is only a convenience.
  NEB_CBuffer bytes;
  if (store.saveToBuffer(bytes) == 0)
    replaceWith(std::string(static_cast<LPCTSTR>(s_filePath)), bytes);
}

int CDBListStore::getDatabaseList(NEB_CDBInfoList &databases) {
  NEB_CTextStore store(false);
  const int result = store.loadFromFile(lumText(s_filePath));
  NEB_CTextStoreNode *top = store.getTopNode();
  if (top == nullptr)
    return result;
  std::lock_guard<std::mutex> hold(m_lock);
  // Every child starts a fresh entry: a hand-made child without a value is no database, and one
  // without a title gets none, never the neighbour's.
  for (NEB_CTextStoreNode *child = top->getFirstChild(); child != nullptr; child = top->getNextChild()) {
    const LUM_CString *path = child->getValue();
    if (path == nullptr)
      continue;
    NEB_CDBInfo info;
    info.m_strPath = cText(*path);
    for (NEB_CTextStoreNode *title = child->getFirstChild(); title != nullptr; title = child->getNextChild())
      if (*title->getName() == LUM_CString(_T("Title")) && title->getValue() != nullptr)
        info.m_strTitle = cText(*title->getValue());
    databases.AddTail(info);
  }
  return result;
}

void getNextDBInfo(const NEB_CDBInfoList &databases, POSITION &at, NEB_CDBInfo &info) {
  info = const_cast<NEB_CDBInfoList &>(databases).GetNext(at);
}
