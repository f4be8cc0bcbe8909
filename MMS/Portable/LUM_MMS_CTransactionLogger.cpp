/*
 * Collects transactions in XML trees in memory, one for each type, and writes them to dated files.
 * logTransaction works out the path for the current moment, opens or changes the document when
 * that path differs from the one in use, appends the entry and asks the broadcast thread for a
 * save; saveHistory then does the writing. Both hold m_cHistoryLock throughout, and the private
 * helpers that take a HistoryFile rely on it. The folder setting has its own lock, taken inside
 * the history lock when a path is built and never the other way round.
 */
#include "LUM_MMS_CTransactionLogger.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CTimeSpan.h"
#include "LUM_MMS_CTransaction.h"
#include "MMS_CBroadcastThread.h"
#include "MMS_Text.h"
#include "NEB_CScopeLock.h"

#include "com_runtime.h"

#include <cctype>
#include <memory>
#include <string>

namespace {
// Both tables are indexed by transaction type, so they must keep its order and have TYPES entries.
// The folder word gets an "s" when the path is built, and the element word has no blanks because
// it becomes part of an XML element name.
const TCHAR *const kFolderWords[] = {_T("Sticky Note"), _T("Chat"), _T("File Transfer")};
const TCHAR *const kElementWords[] = {_T("StickyNote"), _T("Chat"), _T("FileTransfer")};

// The caller takes over the new node, normally by adding it to a parent.
NEB_CTextStoreNode *textNode(const LUM_CString &name, const LUM_CString &text) {
  auto *node = new NEB_CTextStoreNode(name);
  node->setData(text);
  return node;
}

// The text with what XML cannot hold (control characters other than tab and line ends, and
// the two non-characters U+FFFE and U+FFFF) made a blank: logged text never stops the file.
LUM_CString xmlText(const LUM_CString &text) {
  // The work is done on UTF-16 units and keeps the length: "a", U+0001, "b" becomes "a b".
  // Surrogate pairs pass through unchanged.
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  std::u16string copy(static_cast<const WCHAR *>(wide));
  bool changed = false;
  for (char16_t &ch : copy) {
    if ((ch < 0x20 && ch != u'\t' && ch != u'\r' && ch != u'\n') || ch == 0xFFFE || ch == 0xFFFF) {
      ch = u' ';
      changed = true;
    }
  }
  return changed ? LUM_CString(copy.c_str()) : text;
}

// Whether the node can be written as XML on its own (its name an XML name, its text XML).
bool writableAsXML(const NEB_CTextStoreNode &node) {
  NEB_CTextStore probe(false);
  probe.setWriteXML(true);
  // The probe gets a copy, because the caller still needs its own node for the real document.
  probe.setTopNode(new NEB_CTextStoreNode(node));
  NEB_CBuffer bytes;
  return probe.saveToBuffer(bytes) == 0;
}

// "YYYY-MM-DD.xml" exactly: the names the logger gives its files.
bool isPeriodFileName(const LUM_CString &name) {
  // Ten characters of date and four of extension make 14. The length is tested first, so the
  // indexing below stays inside the name. A file set aside as "2024-05-12.xml.unreadable" is too
  // long and is not taken for a period file.
  if (name.strlen() != 14 || name.rightString(4) != _T(".xml"))
    return false;
  for (int i = 0; i < 10; ++i) {
    TCHAR ch = name.c_str()[i];
    bool dash = i == 4 || i == 7;
    if (dash ? ch != _T('-') : !(ch >= _T('0') && ch <= _T('9')))
      return false;
  }
  return true;
}

// Month and day are padded to two digits, so that names with four-digit years sort as text in the
// order of their dates. pathFor depends on this when it compares file names.
LUM_CString dateText(const SYSTEMTIME &local) {
  LUM_CString text;
  text.sprintf(_T("%d-%02d-%02d"), local.wYear, local.wMonth, local.wDay);
  return text;
}
} // namespace

// The preferences come first, since the settings below are read from them. No lock is taken for
// the folder: ATL runs this before the object is handed to a client.
HRESULT LUM_MMS_CTransactionLogger::FinalConstruct() {
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  m_pPrefs = std::make_unique<LUM_CPreferences>(app, _T("MMS"), _T(""));
  for (int type = 0; type < TYPES; ++type) {
    m_files[type].folderWord = kFolderWords[type];
    m_files[type].elementWord = kElementWords[type];
  }
  m_bTransactionLogEnabled = m_pPrefs->getPreference(_T("TLE"), _T("1"), true) == _T("1");
  m_iInterval = m_pPrefs->getPreference(_T("TransactionLogInterval"), _T("1"), true).getInt();
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  m_cHistoryDir = m_pPrefs->getPreference(_T("HistoryDir"), dataDir + _T("/Transaction History"), true);
  // The path tests of LUM_CDir give 0 when the path exists, so a nonzero result means that the
  // folder has to be made.
  if (LUM_CDir::testPathExists(m_cHistoryDir) != 0)
    LUM_CDir::makeDir(m_cHistoryDir);
  // The stylesheet is expected beside the program; the program folder is absolute.
  LUM_CString programDir;
  LUM_CApp::getInstance()->getAppPath(programDir, false);
  m_cStyleSheet = LUM_CString(_T("file://")) + programDir + _T("/TransactionHistory.xsl");
  return S_OK;
}

// Returns a copy, so the lock is held only while copying and callers can build paths from the
// result without it.
LUM_CString LUM_MMS_CTransactionLogger::historyDir() {
  NEB_CScopeLock lock(m_cDirLock);
  return m_cHistoryDir;
}

// Gives the file that a transaction at this time belongs to, and makes the folder of its type if
// needed. The interval and the history folder are read at each call, so a changed setting takes
// effect with the next transaction.
LUM_CString LUM_MMS_CTransactionLogger::pathFor(HistoryFile &file, const LUM_CTime &now) {
  LUM_CString folder = historyDir() + _T("/") + file.folderWord + _T("s");
  if (LUM_CDir::testPathExists(folder) != 0)
    LUM_CDir::makeDir(folder);
  // From noon, so that whole days back never cross a date twice around a clock change.
  SYSTEMTIME local;
  now.GetLocalTime(local);
  local.wHour = 12;
  local.wMinute = local.wSecond = local.wMilliseconds = 0;
  LUM_CTime day;
  day.SetLocalTime(local);
  day.GetLocalTime(local);
  // The days back to the start of the period. For Wednesday 2024-05-15 a weekly log goes back 3
  // days to Sunday, 2024-05-12, and a monthly one 14 days to 2024-05-01. Any other interval leaves
  // 0, which means a file for each day.
  int back = 0;
  if (m_iInterval == LUM_MMS_ELogInterval_WEEKLY)
    back = local.wDayOfWeek;
  else if (m_iInterval == LUM_MMS_ELogInterval_MONTHLY)
    back = local.wDay - 1;
  (day - LUM_CTimeSpan(static_cast<unsigned short>(back), 0, 0, 0, 0)).GetLocalTime(local);
  LUM_CString candidate = dateText(local) + _T(".xml");

  LUM_CDir dir;
  LUM_SDirFileAttributes entry;
  bool found = false;
  dir.findFirst(folder + _T("/*.xml"), entry, found);
  // The latest existing period file wins over an earlier candidate. After a change from daily to
  // weekly on 2024-05-15, an existing 2024-05-14.xml is continued instead of starting
  // 2024-05-12.xml behind it. The same holds when the clock was set back.
  for (; found; dir.findNext(entry, found)) {
    if (!entry.m_bDirectory && isPeriodFileName(entry.m_name) && candidate < entry.m_name)
      candidate = entry.m_name;
  }
  dir.findClose();
  return folder + _T("/") + candidate;
}

void LUM_MMS_CTransactionLogger::newDocument(HistoryFile &file, const LUM_CString &path) {
  file.document = std::make_unique<NEB_CTextStore>(false);
  auto *root = new NEB_CTextStoreNode(LUM_CString(file.elementWord) + _T("TransactionHistory"));
  // The start date is taken from the file name, so in a weekly file it is the first day of the
  // period and not the day of the first entry.
  root->addChild(textNode(_T("StartDate"), path.getFileName().getFileNamePart()), true);
  root->addChild(new NEB_CTextStoreNode(LUM_CString(_T("TransactionList"))), true);
  file.document->setTopNode(root);
}

// The file of the period is continued when it exists; one that cannot be read is kept aside
// under another name rather than written over.
void LUM_MMS_CTransactionLogger::openDocument(HistoryFile &file, const LUM_CString &path) {
  // The path is set together with the document, because save writes to whatever path is stored
  // here.
  file.path = path;
  if (LUM_CDir::testFileExists(path) == 0) {
    auto loaded = std::make_unique<NEB_CTextStore>(false);
    if (loaded->loadFromFile(path) == 0 && loaded->getTopNode() != nullptr) {
      file.document = std::move(loaded);
      return;
    }
    LUM_CString aside = path + _T(".unreadable");
    // Looks for the first free name: ".unreadable", then ".unreadable.1", ".unreadable.2" and so
    // on, so files set aside earlier are kept.
    for (int n = 1; LUM_CDir::testFileExists(aside) == 0; ++n)
      aside = path + _T(".unreadable.") + n;
    LUM_CDir::rename(path, aside);
  }
  newDocument(file, path);
}

// The caller holds the history lock. A type that has had no transaction yet has no document, and
// the call then does nothing.
void LUM_MMS_CTransactionLogger::save(HistoryFile &file) {
  if (!file.document || file.document->getTopNode() == nullptr || file.path.isEmpty())
    return;
  file.document->setWriteXML(true);
  file.document->setStyleSheet(m_cStyleSheet);
  // Written beside and put in place in one step: a reader or a crash never finds the history
  // empty or cut short.
  LUM_CString saving = file.path + _T(".saving");
  // The replacement is tried only after the new file was written in full. If either step fails,
  // the old history file stays and the temporary one is removed; the document in memory is not
  // touched.
  if (file.document->saveToFile(saving) != 0 || LUM_CDir::replaceFile(saving, file.path) != 0) {
    if (LUM_CDir::testFileExists(saving) == 0)
      LUM_CDir::removeFile(saving);
  }
}

void LUM_MMS_CTransactionLogger::appendTransaction(HistoryFile &file, LUM_MMS_ITransaction *transaction,
                                                   const LUM_CTime &now) {
  NEB_CTextStoreNode *top = file.document->getTopNode();
  // A file that was read from disk may have no list node, so it is made here when missing.
  NEB_CTextStoreNode *list = top->findChildNode(LUM_CString(_T("TransactionList")), _T('/'));
  if (list == nullptr) {
    list = new NEB_CTextStoreNode(LUM_CString(_T("TransactionList")));
    top->addChild(list, true);
  }
  auto *node = new NEB_CTextStoreNode(LUM_CString(_T("Transaction")));
  SYSTEMTIME local;
  now.GetLocalTime(local);
  LUM_CString time;
  // The hour is not padded: five past nine gives "9:05:00".
  time.sprintf(_T("%d:%02d:%02d"), local.wHour, local.wMinute, local.wSecond);
  node->addChild(textNode(_T("Date"), dateText(local)), true);
  node->addChild(textNode(_T("Time"), time), true);
  LPWSTR name = nullptr;
  LPWSTR value = nullptr;
  // The walk moves the transaction's own read position back to its start. Each turn receives two
  // newly allocated strings, which are freed at the end of the turn before the next call
  // overwrites the pointers.
  for (HRESULT hr = transaction->getFirstAttribute(&name, &value); SUCCEEDED(hr);
       hr = transaction->getNextAttribute(&name, &value)) {
    // The unique_ptr frees the node when the attribute is left out; otherwise release passes it to
    // the transaction node.
    std::unique_ptr<NEB_CTextStoreNode> attribute(textNode(mms::fromWide(name), xmlText(mms::fromWide(value))));
    // A name that cannot be an element would stop the whole file: that attribute is left out.
    if (writableAsXML(*attribute))
      node->addChild(attribute.release(), true);
    else if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
      LUM_CError::m_pcErrorHandlerGlb->reportError(_T("MMS/Portable/LUM_MMS_CTransactionLogger"), __LINE__,
                                                   _T("LUM_MMS_CTransactionLogger"), _T("appendTransaction"), 0, 0,
                                                   LUM_CString(_T("attribute left out of the history: ")) +
                                                       mms::storable(mms::fromWide(name)),
                                                   0);
    CoTaskMemFree(name);
    CoTaskMemFree(value);
    name = value = nullptr;
  }
  list->addChild(node, true);
}

STDMETHODIMP LUM_MMS_CTransactionLogger::logTransaction(LUM_MMS_ETransactionType eType,
                                                        LUM_MMS_ITransaction *pTransaction) {
  if (!isType(eType))
    return E_INVALIDARG;
  if (pTransaction == nullptr)
    return E_POINTER;
  NEB_CScopeLock lock(m_cHistoryLock);
  HistoryFile &file = m_files[eType];
  // One reading of the clock serves both the path and the entry. With two readings around
  // midnight, an entry dated one day could land in the file of the other.
  LUM_CTime now = m_pClock->now();
  LUM_CString path = pathFor(file, now);
  if (!file.document || file.document->getTopNode() == nullptr) {
    openDocument(file, path);
  } else if (file.path != path) {
    // The tree of the old period still holds what no save has written yet.
    save(file);
    openDocument(file, path);
  }
  appendTransaction(file, pTransaction, now);
  // Called with the history lock held, and saveHistory needs that same lock, so requestSave must
  // not wait for the save to finish. Without a thread the entry stays in memory until saveHistory
  // runs or the path changes.
  if (m_pBroadcastThread != nullptr)
    m_pBroadcastThread->requestSave(eType);
  return S_OK;
}

// Waits for a running logTransaction, so the written tree never holds half a transaction.
void LUM_MMS_CTransactionLogger::saveHistory(LUM_MMS_ETransactionType type) {
  if (!isType(type))
    return;
  NEB_CScopeLock lock(m_cHistoryLock);
  save(m_files[type]);
}

STDMETHODIMP LUM_MMS_CTransactionLogger::getNewTransaction(LUM_MMS_ITransaction **ppTransaction) {
  if (ppTransaction == nullptr)
    return E_POINTER;
  *ppTransaction = nullptr;
  CComObject<LUM_MMS_CTransaction> *transaction = nullptr;
  HRESULT hr = CComObject<LUM_MMS_CTransaction>::CreateInstance(&transaction);
  if (FAILED(hr))
    return hr;
  // CreateInstance gives an object with a reference count of zero; this reference is the one the
  // caller must release.
  transaction->AddRef();
  *ppTransaction = transaction;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CTransactionLogger::enableLogging(LUM_MMS_ETransactionType eType, char bEnable) {
  if (!isType(eType))
    return E_INVALIDARG;
  m_files[eType].enabled = bEnable == 1;
  m_pPrefs->setPreference((LUM_CString(_T("LogEnabled")) + m_files[eType].elementWord).c_str(),
                          bEnable != 0 ? _T("1") : _T("0"));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CTransactionLogger::isLoggingEnabled(LUM_MMS_ETransactionType eType, char *bEnabled) {
  if (bEnabled == nullptr)
    return E_POINTER;
  if (!isType(eType))
    return E_INVALIDARG;
  *bEnabled = m_files[eType].enabled ? 1 : 0;
  return S_OK;
}

// The answer is the preference as it was read in FinalConstruct.
STDMETHODIMP LUM_MMS_CTransactionLogger::isTransactionLogEnabled(char *pEnabled) {
  if (pEnabled == nullptr)
    return E_POINTER;
  *pEnabled = m_bTransactionLogEnabled ? 1 : 0;
  return S_OK;
}

// The value is not checked: pathFor treats anything but weekly and monthly as daily.
STDMETHODIMP LUM_MMS_CTransactionLogger::setLogInterval(LUM_MMS_ELogInterval eInterval) {
  m_iInterval = eInterval;
  m_pPrefs->setPreference(_T("TransactionLogInterval"), LUM_CString(int(eInterval)));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CTransactionLogger::getLogInterval(LUM_MMS_ELogInterval *pInterval) {
  if (pInterval == nullptr)
    return E_POINTER;
  *pInterval = static_cast<LUM_MMS_ELogInterval>(m_iInterval.load());
  return S_OK;
}

// The open documents keep their paths for now. The next transaction of a type finds a different
// path, saves the old document in the old folder and continues in the new one.
STDMETHODIMP LUM_MMS_CTransactionLogger::setHistoryDir(LPWSTR pHistoryDir) {
  if (pHistoryDir == nullptr)
    return E_POINTER;
  LUM_CString folder = mms::fromWide(pHistoryDir);
  {
    NEB_CScopeLock lock(m_cDirLock);
    m_cHistoryDir = folder;
  }
  m_pPrefs->setPreference(_T("HistoryDir"), folder);
  return S_OK;
}

// The copy belongs to the caller, who frees it as task memory.
STDMETHODIMP LUM_MMS_CTransactionLogger::getHistoryDir(LPWSTR *ppHistoryDir) {
  if (ppHistoryDir == nullptr)
    return E_POINTER;
  *ppHistoryDir = mms::taskString(historyDir());
  return *ppHistoryDir != nullptr ? S_OK : E_OUTOFMEMORY;
}
