/*
 * Opens the calendar file at log-on and hands out the databases that work on it. Logon takes the
 * path from calendarPath, makes its folder and opens the store; GetCalendarDatabase then makes one
 * database that shares the store and keeps it until log-off, another log-on or release. The
 * contacts database needs no log-on and outlives a second Logon, though not a Logoff. Logon and
 * the two database getters return E_POINTER for null arguments and report other failures in result
 * with S_OK.
 */
#include "COutlookPimAdapter.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"

#include "com_register.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

const TCHAR kClass[] = _T("COutlookPimAdapter");
const TCHAR kDefaultFile[] = _T("Calendar/calendar.ics");

// Creates the folder and its missing parents, private to the user.
bool makeFolders(const std::string &folder) {
  // A path without a folder part arrives here as an empty string: there is nothing to make.
  if (folder.empty())
    return true;
  struct stat info;
  if (stat(folder.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode);
  size_t slash = folder.rfind('/');
  // Climbs until it meets a folder that exists, then creates downwards. The test for slash > 0
  // ends the climb below the root.
  if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash)))
    return false;
  // Another process may create the folder between stat and mkdir, so EEXIST counts as done.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

HRESULT COutlookPimAdapter::UpdateRegistry(BOOL bRegister) {
  static const std::string script = com::inprocServerScript(
      "NEB_PIM_OUTLOOK", "OutlookPimAdapter", CLSID_COutlookPimAdapter, LIBID_NEB_PIM_OUTLOOKLib,
      "OutlookPimAdapter Class");
  return _Module.UpdateRegistryFromScript(script.c_str(), bRegister);
}

void COutlookPimAdapter::FinalRelease() {
  dropDatabases();
  if (m_contactsDatabase)
    m_contactsDatabase->Release();
  m_contactsDatabase = nullptr;
  SysFreeString(m_pimId);
  m_pimId = nullptr;
  m_store.reset();
}

void COutlookPimAdapter::dropDatabases() {
  // A caller may still hold the database, so it is released here, not deleted; the shared_ptr
  // keeps the store alive for as long as the database has its share.
  if (m_calendarDatabase)
    m_calendarDatabase->Release();
  m_calendarDatabase = nullptr;
}

std::string COutlookPimAdapter::calendarPath() {
  LUM_CApp *app = LUM_CApp::getInstance();
  app->initialize();
  LUM_CString application;
  app->getAppNameAndInstance(application);
  LUM_CPreferences preferences(application, _T("PIM"), nullptr);
  std::string path = pimUtf8FromString(preferences.getPreference(_T("CalendarFile"), LUM_CString(kDefaultFile), false));
  // The preference may be written with backslashes: "Calendar\calendar.ics" becomes
  // "Calendar/calendar.ics".
  for (char &ch : path) {
    if (ch == '\\')
      ch = '/';
  }
  // An empty preference falls back to the default, which also guarantees that path[0] below is a
  // character of the path.
  if (path.empty())
    path = pimUtf8FromString(LUM_CString(kDefaultFile));
  if (path[0] == '/')
    return path;
  LUM_CString dataDir;
  app->getAppDataDir(dataDir);
  return pimUtf8FromString(dataDir) + "/" + path;
}

// Answers yes whichever database is asked for, and leaves the version untouched.
STDMETHODIMP COutlookPimAdapter::CheckForPimDatabase(EPimDatabase, EPimDatabaseVersion *, VARIANT_BOOL *available) {
  pimTrace(kClass, _T("CheckForPimDatabase"), _T("called"));
  if (!available)
    return E_POINTER;
  *available = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP COutlookPimAdapter::Logon(BSTR *myPimId, EPimAdapterResult *result) {
  if (!myPimId || !result)
    return E_POINTER;
  // A second log-on starts afresh: the earlier store and its database go first.
  if (m_store) {
    pimTrace(kClass, _T("Logon"), _T("dropping the store of the earlier log-on"));
    dropDatabases();
    SysFreeString(m_pimId);
    m_pimId = nullptr;
    m_store.reset();
  }
  std::string path = calendarPath();
  size_t slash = path.rfind('/');
  // For "/calendar.ics" the folder part is empty, which makeFolders accepts.
  if (!makeFolders(slash == std::string::npos ? std::string() : path.substr(0, slash))) {
    pimTrace(kClass, _T("Logon"), _T("ABORTING, the calendar folder cannot be made"));
    *result = EPimAdapterResult_LIBRARY_NOT_FOUND;
    return S_OK;
  }
  m_store = std::make_shared<NEB_PIM_CCalendarStore>();
  if (m_store->open(path) != NEB_PIM_EStoreResult_SUCCESS) {
    pimTrace(kClass, _T("Logon"), _T("ABORTING, the calendar file cannot be read"));
    *result = EPimAdapterResult_ERROR;
    return S_OK;
  }
  *myPimId = SysAllocString(u"");
  // SetMyPimId may have set an id before the log-on, so there can be one to free even when no
  // earlier store was dropped.
  SysFreeString(m_pimId);
  m_pimId = SysAllocString(u"");
  *result = EPimAdapterResult_SUCCESS;
  pimTrace(kClass, _T("Logon"), _T("logged on"));
  return S_OK;
}

STDMETHODIMP COutlookPimAdapter::Logoff(EPimAdapterResult *result) {
  if (!result)
    return E_POINTER;
  SysFreeString(m_pimId);
  m_pimId = nullptr;
  dropDatabases();
  if (m_contactsDatabase)
    m_contactsDatabase->Release();
  m_contactsDatabase = nullptr;
  // Closing matters beyond dropping the adapter's share: a database still held by a caller uses
  // the same store, whose calls then fail in refresh instead of touching the file.
  if (m_store)
    m_store->close();
  m_store.reset();
  *result = EPimAdapterResult_SUCCESS;
  pimTrace(kClass, _T("Logoff"), _T("logged off"));
  return S_OK;
}

// The pointer is handed out without a reference for the caller; the adapter holds its own until it
// drops the database. GetContactsDatabase does the same.
STDMETHODIMP COutlookPimAdapter::GetCalendarDatabase(ICalendarDatabase **calendarDatabase, EPimAdapterResult *result) {
  if (!calendarDatabase || !result)
    return E_POINTER;
  if (m_calendarDatabase) {
    *calendarDatabase = m_calendarDatabase;
    *result = EPimAdapterResult_SUCCESS;
    return S_OK;
  }
  // A Logon whose open failed leaves a store object behind, so a non-null store alone does not
  // mean logged on.
  if (!m_store || !m_store->isOpen()) {
    pimTrace(kClass, _T("GetCalendarDatabase"), _T("ABORTING, not logged on"));
    *result = EPimAdapterResult_NOT_LOGGED_IN;
    return S_OK;
  }
  CComObject<CCalendarDatabase> *database = nullptr;
  if (FAILED(CComObject<CCalendarDatabase>::CreateInstance(&database))) {
    *result = EPimAdapterResult_ERROR;
    return S_OK;
  }
  // The object starts with a count of zero; this is the adapter's own reference.
  database->AddRef();
  database->setPimId(m_pimId);
  database->setStore(m_store);
  m_calendarDatabase = database;
  *calendarDatabase = database;
  *result = EPimAdapterResult_SUCCESS;
  return S_OK;
}

STDMETHODIMP COutlookPimAdapter::GetContactsDatabase(IContactsDatabase **contactsDatabase, EPimAdapterResult *result) {
  if (!contactsDatabase || !result)
    return E_POINTER;
  *contactsDatabase = nullptr;
  if (!m_contactsDatabase) {
    CComObject<CContactsDatabase> *database = nullptr;
    if (FAILED(CComObject<CContactsDatabase>::CreateInstance(&database))) {
      *result = EPimAdapterResult_GET_CONTACTS_DB_FAILED;
      return S_OK;
    }
    database->AddRef();
    m_contactsDatabase = database;
  }
  *contactsDatabase = m_contactsDatabase;
  *result = EPimAdapterResult_SUCCESS;
  return S_OK;
}

// A calendar database made earlier is not told of the new id; one made afterwards receives it.
STDMETHODIMP COutlookPimAdapter::SetMyPimId(BSTR myPimId, EPimAdapterResult *result) {
  SysFreeString(m_pimId);
  m_pimId = pimCopyBstr(myPimId);
  if (result)
    *result = EPimAdapterResult_SUCCESS;
  return S_OK;
}

STDMETHODIMP COutlookPimAdapter::Test(BSTR) {
  pimTrace(kClass, _T("Test"), _T("Test called"));
  return S_OK;
}
