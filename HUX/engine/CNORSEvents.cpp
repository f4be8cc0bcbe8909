/*
 * Copies replication events into heap records and posts them, with a clock sync going out as a
 * plain message. Wide strings are narrowed, and paths are shortened by displayForm, before the
 * record is posted. Nested statistics are rebuilt as lists of value objects, so the record keeps
 * no pointer into the service's arrays.
 */
#include "CNORSEvents.h"

#include "GSI_Text.h"

#include <new>
#include <string>

// Code of an update that carries replication statistics.
static const int kStatisticsCode = 39;

CNORSEvents::CNORSEvents()
    : m_uRequest(registered("WM_NORS_REQUEST")), m_uUpdate(registered("WM_NORS_UPDATE")),
      m_uClockSync(registered("WM_NORS_CLOCK_SYNC")) {}

// Cuts at the last backslash, then at the one before it if there is one. A path without a
// backslash comes back unchanged, so "a.nsf" stays "a.nsf", while "mail\a.nsf" has just one and
// becomes "...\a.nsf".
CString CNORSEvents::displayForm(const CString &path) {
  std::string text(static_cast<LPCTSTR>(path), size_t(path.GetLength()));
  size_t last = text.rfind('\\');
  if (last == std::string::npos)
    return path;
  std::string tail = text.substr(last);
  std::string rest = text.substr(0, last);
  size_t previous = rest.rfind('\\');
  if (previous != std::string::npos)
    tail = rest.substr(previous) + tail;
  return CString(("..." + tail).c_str());
}

STDMETHODIMP CNORSEvents::onRequest(int nMode, unsigned int hPeer, unsigned int nDatabases, LPWSTR *ppDatabasePaths,
                                    int nValue, LPWSTR pText) {
  auto *record = new (std::nothrow) CNORSRequestRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hPeer = hPeer;
  // Shifts the mode by one so that 0 is free for unknown values: 0 becomes 1, 1 becomes 2, and
  // anything else becomes 0.
  record->m_nMode = nMode == 0 ? 1 : nMode == 1 ? 2 : 0;
  record->m_nDatabases = nDatabases;
  // With a null array the list stays empty although m_nDatabases keeps the count passed in, so
  // walk the list rather than trust the count.
  for (unsigned int i = 0; ppDatabasePaths != nullptr && i < nDatabases; ++i) {
    NEB_CDBInfo database;
    database.m_strPath = displayForm(GSI_narrow(ppDatabasePaths[i]));
    record->m_databases.AddTail(database);
  }
  record->m_nValue = nValue;
  // Records just whether a text was given: null and empty both set 1. The text itself is not
  // passed on.
  record->m_noText = pText == nullptr || pText[0] == 0 ? 1 : 0;
  postRecord(m_uRequest, record);
  return S_OK;
}

namespace {
// Deep copy of one database entry; a null user array gives an entry with a name and no users.
CNORSDatabaseStats databaseStats(const LUM_NORS_TDatabaseStats &entry) {
  CNORSDatabaseStats stats;
  stats.m_strName = GSI_narrow(entry.wszName);
  for (int u = 0; entry.pUsers != nullptr && u < entry.nUsers; ++u) {
    const LUM_NORS_TUserStats &source = entry.pUsers[u];
    CNORSUserStats user;
    user.m_nValue = source.nValue;
    user.m_strName = GSI_narrow(source.wszName);
    // The bound must match the size of m_aCounters in CNORSUserStats, which is 6.
    for (int c = 0; c < 6; ++c)
      user.m_aCounters[c] = source.aCounters[c];
    stats.m_users.AddTail(user);
  }
  return stats;
}
} // namespace

STDMETHODIMP CNORSEvents::onUpdate(int nCode, int nValue, int nSecondValue, LPWSTR pText, int nThirdValue,
                                   int nDatabases, LUM_NORS_TDatabaseStats *pStats) {
  auto *record = new (std::nothrow) CNORSUpdateRecord;
  if (record == nullptr)
    return S_OK;
  // The update callback names no peer, so the field is set to 0.
  record->m_hPeer = 0;
  record->m_nCode = nCode;
  record->m_nValue = nValue;
  // The text is treated as a path: anything with a backslash in it is shortened, other text passes
  // unchanged.
  record->m_strText = displayForm(GSI_narrow(pText));
  record->m_nSecondValue = nSecondValue;
  record->m_nThirdValue = nThirdValue;
  // pStats is read for code 39 alone; under other codes it is ignored and the list stays empty.
  if (nCode == kStatisticsCode && pStats != nullptr) {
    for (int d = 0; d < nDatabases; ++d)
      record->m_statistics.AddTail(databaseStats(pStats[d]));
  }
  postRecord(m_uUpdate, record);
  return S_OK;
}

STDMETHODIMP CNORSEvents::onClockSync(unsigned int nValue) {
  post(m_uClockSync, nValue, 0);
  return S_OK;
}
