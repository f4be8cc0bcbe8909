// The user's list of databases for replication, kept between runs as a small text store:
// "Database List", and below it one "Path" node per database with its "Title" as child.
#include "CfrmDBPicker.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "NEB_CTextStore.h"

namespace {
CDBListStore *s_store = nullptr;
CString s_filePath;

LUM_CString lumText(const CString &text) { return LUM_CString(static_cast<LPCTSTR>(text)); }
CString cText(const LUM_CString &text) { return CString(static_cast<const TCHAR *>(text)); }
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
  // A failed save (no folder) is not reported: the list is only a convenience.
  store.saveToFile(lumText(s_filePath));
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
