// The transaction history: one XML document per kind of transaction (sticky notes, chats,
// file transfers), one file per day, week or month below the history folder. Transactions
// are appended in memory on the caller's thread; the presence thread writes the file.
//
// The history lock guards the documents and paths; the settings are single values.
#pragma once

#include "atlcom.h"

#include "LUM_CPreferences.h"
#include "LUM_CString.h"
#include "LUM_MMS_IService.h"
#include "MMS_IBroadcastOwner.h"
#include "MMS_IClock.h"
#include "NEB_CMutex.h"
#include "NEB_CTextStore.h"

#include <atomic>
#include <memory>

class MMS_CBroadcastThread;

class ATL_NO_VTABLE LUM_MMS_CTransactionLogger : public CComObjectRootEx<CComMultiThreadModel>,
                                                 public LUM_MMS_ITransactionLogger,
                                                 public MMS_IHistorySaver {
public:
  BEGIN_COM_MAP(LUM_MMS_CTransactionLogger)
  COM_INTERFACE_ENTRY(LUM_MMS_ITransactionLogger)
  END_COM_MAP()

  HRESULT FinalConstruct();

  void setBroadcastThread(MMS_CBroadcastThread *thread) { m_pBroadcastThread = thread; }
  void setClock(MMS_IClock *clock) { m_pClock = clock; }
  void saveHistory(LUM_MMS_ETransactionType type) override;

  STDMETHOD(getNewTransaction)(LUM_MMS_ITransaction **ppTransaction) override;
  STDMETHOD(logTransaction)(LUM_MMS_ETransactionType eType, LUM_MMS_ITransaction *pTransaction) override;
  STDMETHOD(enableLogging)(LUM_MMS_ETransactionType eType, char bEnable) override;
  STDMETHOD(isLoggingEnabled)(LUM_MMS_ETransactionType eType, char *bEnabled) override;
  STDMETHOD(isTransactionLogEnabled)(char *pEnabled) override;
  STDMETHOD(setLogInterval)(LUM_MMS_ELogInterval eInterval) override;
  STDMETHOD(getLogInterval)(LUM_MMS_ELogInterval *pInterval) override;
  STDMETHOD(setHistoryDir)(LPWSTR pHistoryDir) override;
  STDMETHOD(getHistoryDir)(LPWSTR *ppHistoryDir) override;

  const LUM_CString &getStyleSheet() const { return m_cStyleSheet; }

private:
  static const int TYPES = 3;

  struct HistoryFile {
    std::unique_ptr<NEB_CTextStore> document;
    LUM_CString path;
    std::atomic<bool> enabled{false};
    const TCHAR *folderWord = nullptr;
    const TCHAR *elementWord = nullptr;
  };

  static bool isType(LUM_MMS_ETransactionType type) { return type >= 0 && type < TYPES; }
  LUM_CString historyDir();
  LUM_CString pathFor(HistoryFile &file, const LUM_CTime &now);
  void openDocument(HistoryFile &file, const LUM_CString &path);
  void newDocument(HistoryFile &file, const LUM_CString &path);
  void save(HistoryFile &file);
  void appendTransaction(HistoryFile &file, LUM_MMS_ITransaction *transaction, const LUM_CTime &now);

  std::unique_ptr<LUM_CPreferences> m_pPrefs;
  HistoryFile m_files[TYPES];
  std::atomic<int> m_iInterval{LUM_MMS_ELogInterval_WEEKLY};
  LUM_CString m_cHistoryDir; // guarded by m_cDirLock
  NEB_CMutex m_cDirLock;
  NEB_CMutex m_cHistoryLock;
  MMS_CBroadcastThread *m_pBroadcastThread = nullptr;
  MMS_IClock *m_pClock = MMS_IClock::get();
  LUM_CString m_cStyleSheet;
  bool m_bTransactionLogEnabled = false;
};
