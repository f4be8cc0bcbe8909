// The adapter object: log-on and log-off, the databases it hands out, its PIM id, and the
// contacts shell.
#include "PimTestSupport.h"

#include <sys/stat.h>

using namespace pimtest;

// Adds nothing to PimDevice; it only gives these tests a suite name of their own. In the tests the
// HRESULT tells whether the call itself worked, while the result parameter carries the adapter's
// answer, so a refusal still comes with S_OK.
class PimAdapter : public PimDevice {};

// Even EPimDatabase_NONE and the undeclared kind 77 count as available. The version starts at 99,
// a value that would not survive if the call wrote one.
TEST_F(PimAdapter, ChecksEveryDatabaseKindAsAvailableAndLeavesTheVersionAlone) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  for (EPimDatabase kind : {EPimDatabase_NONE, EPimDatabase_CALENDAR, EPimDatabase_CONTACTS, EPimDatabase_TASKS,
                            EPimDatabase(77)}) {
    EPimDatabaseVersion version = EPimDatabaseVersion(99);
    VARIANT_BOOL available = VARIANT_FALSE;
    EXPECT_EQ(adapter->CheckForPimDatabase(kind, &version, &available), S_OK);
    // The kind is added to the message because the loop sets no trace to tell which round failed.
    EXPECT_EQ(available, VARIANT_TRUE) << kind;
    EXPECT_EQ(version, EPimDatabaseVersion(99));
  }
}

TEST_F(PimAdapter, LogonHandsOutAnEmptyIdAndCreatesNoFileUntilSomethingIsSaved) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  Bstr id;
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  ASSERT_EQ(adapter->Logon(id.out(), &result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
  // SysStringLen gives 0 for a null BSTR as well, so the null check is needed to tell an empty
  // string from none.
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(SysStringLen(id), 0u);
  EXPECT_FALSE(std::filesystem::exists(calendarFile()));
}

TEST_F(PimAdapter, LogoffWithoutLogonSucceeds) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  // Output values start at the opposite of what is expected, here and in the other tests, so that
  // a call that writes nothing fails the check.
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  EXPECT_EQ(adapter->Logoff(&result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
}

// The refusal is tested in both logged-off states: on a new adapter, and after a log-on that was
// ended again.
TEST_F(PimAdapter, CalendarDatabaseIsRefusedBeforeLogonAndAfterLogoff) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  ICalendarDatabase *database = nullptr;
  EPimAdapterResult result = EPimAdapterResult_SUCCESS;
  EXPECT_EQ(adapter->GetCalendarDatabase(&database, &result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_NOT_LOGGED_IN);
  EXPECT_EQ(database, nullptr);

  Bstr id;
  adapter->Logon(id.out(), &result);
  adapter->Logoff(&result);
  EXPECT_EQ(adapter->GetCalendarDatabase(&database, &result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_NOT_LOGGED_IN);
}

// Within one log-on, repeated calls must give the same object. The pointers from
// GetCalendarDatabase are not released here; the one Release at the end balances the test's own
// AddRef.
TEST_F(PimAdapter, HandsOutOneDatabasePerLogonAndANewOneAfterLogoffAndLogon) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *first = open(adapter);
  ASSERT_NE(first, nullptr);
  first->AddRef(); // keep the first object alive, so that a new one cannot reuse its address
  ICalendarDatabase *again = nullptr;
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  adapter->GetCalendarDatabase(&again, &result);
  EXPECT_EQ(again, first);

  adapter->Logoff(&result);
  Bstr id;
  adapter->Logon(id.out(), &result);
  ICalendarDatabase *second = nullptr;
  adapter->GetCalendarDatabase(&second, &result);
  EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
  EXPECT_NE(second, first);
  first->Release();
}

// Here no Logoff comes between the two log-ons; the second must succeed by itself and lead to a
// different database object.
TEST_F(PimAdapter, ASecondLogonDropsTheFirstStoreAndItsDatabase) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *first = open(adapter);
  ASSERT_NE(first, nullptr);
  // Holds the first object so that its address stays taken and the comparison below means
  // something.
  first->AddRef();
  Bstr id;
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  ASSERT_EQ(adapter->Logon(id.out(), &result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
  ICalendarDatabase *second = nullptr;
  adapter->GetCalendarDatabase(&second, &result);
  EXPECT_NE(second, first);
  first->Release();
}

// The id is set once before a database object exists and once after. The second call must not
// replace the object already handed out.
TEST_F(PimAdapter, SetMyPimIdSucceedsBeforeAndAfterTheDatabaseExists) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  Bstr id;
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  adapter->Logon(id.out(), &result);
  Bstr before("before@example.org");
  EXPECT_EQ(adapter->SetMyPimId(before, &result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
  ICalendarDatabase *database = nullptr;
  adapter->GetCalendarDatabase(&database, &result);
  ASSERT_EQ(result, EPimAdapterResult_SUCCESS);

  Bstr after("after@example.org");
  // Still SUCCESS from the calls before, so it is set back to make the second SetMyPimId prove
  // itself.
  result = EPimAdapterResult_ERROR;
  EXPECT_EQ(adapter->SetMyPimId(after, &result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
  ICalendarDatabase *same = nullptr;
  adapter->GetCalendarDatabase(&same, &result);
  EXPECT_EQ(same, database);
  // The existing database still works with the id it was created with.
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  EXPECT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
  EXPECT_EQ(adapter->Test(after), S_OK);
}

TEST_F(PimAdapter, DefaultCalendarFileLiesInTheApplicationDataFolder) {
  LUM_CApp *app = LUM_CApp::getInstance();
  LUM_CString application;
  app->getAppNameAndInstance(application);
  // Without the preference the adapter falls back to its default path. This must happen before
  // open(), because the folder is already needed at log-on.
  LUM_CPreferences(application, _T("PIM"), nullptr).deletePreference(_T("CalendarFile"));
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  // A save is needed here, since log-on alone creates no calendar file.
  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);

  LUM_CString dataDir;
  app->getAppDataDir(dataDir);
  std::filesystem::path file = std::filesystem::path(utf8Of(dataDir)) / "Calendar" / "calendar.ics";
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  // The keyword struct is required: the function stat hides the type of the same name.
  struct stat info;
  ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner has full access to the
  // folder, group and others have none.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A regular file stands where the path needs a folder, so nothing can be created below it,
// whatever rights the user running the test has.
TEST_F(PimAdapter, LogonAnswersLibraryNotFoundWhenTheFolderCannotBeMade) {
  writeText(m_files / "plain-file", "x");
  setCalendarFile((m_files / "plain-file" / "sub" / "calendar.ics").string());
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  Bstr id;
  EPimAdapterResult result = EPimAdapterResult_SUCCESS;
  EXPECT_EQ(adapter->Logon(id.out(), &result), S_OK);
  EXPECT_EQ(result, EPimAdapterResult_LIBRARY_NOT_FOUND);
  ICalendarDatabase *database = nullptr;
  adapter->GetCalendarDatabase(&database, &result);
  // A failed log-on leaves the adapter logged off, so the calendar is refused as if Logon had not
  // been called.
  EXPECT_EQ(result, EPimAdapterResult_NOT_LOGGED_IN);
}

// Unlike the calendar, the contacts database is handed out without a log-on, and it is the same
// object on each call.
TEST_F(PimAdapter, ContactLookUpsFindNothingWithoutLogon) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  IContactsDatabase *contacts = nullptr;
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  ASSERT_EQ(adapter->GetContactsDatabase(&contacts, &result), S_OK);
  ASSERT_EQ(result, EPimAdapterResult_SUCCESS);
  ASSERT_NE(contacts, nullptr);
  IContactsDatabase *again = nullptr;
  adapter->GetContactsDatabase(&again, &result);
  EXPECT_EQ(again, contacts);

  // A non-null marker that is never dereferenced. Finding nullptr afterwards shows that the
  // look-up cleared the pointer itself.
  IContactEntry *entry = reinterpret_cast<IContactEntry *>(0x1);
  EContactsDatabaseResult found = EContactsDatabaseResult_SUCCESS;
  Bstr first("Ada"), last("Lovelace");
  EXPECT_EQ(contacts->GetContactByName(first, last, &entry, &found), S_OK);
  EXPECT_EQ(found, EContactsDatabaseResult_NO_ITEM_FOUND);
  EXPECT_EQ(entry, nullptr);
  // Both outputs are set again, or the first look-up's values would satisfy the checks on the
  // second.
  entry = reinterpret_cast<IContactEntry *>(0x1);
  found = EContactsDatabaseResult_SUCCESS;
  EXPECT_EQ(contacts->GetContactByMagicBytes(0x1234, &entry, &found), S_OK);
  EXPECT_EQ(found, EContactsDatabaseResult_NO_ITEM_FOUND);
  EXPECT_EQ(entry, nullptr);
}

// The name without a version and the one ending in .1 must both lead to the same class.
TEST_F(PimAdapter, RegistersItsProgIds) {
  for (const char16_t *progId : {u"NEB_PIM_OUTLOOK.OutlookPimAdapter", u"NEB_PIM_OUTLOOK.OutlookPimAdapter.1"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId), &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_COutlookPimAdapter);
  }
}

// The calendar database is a separate object, reached through GetCalendarDatabase and not by
// querying the adapter for its interface.
TEST_F(PimAdapter, AnswersOnlyItsOwnInterfaces) {
  Ptr<IPimAdapter> adapter;
  createAdapter(adapter);
  Ptr<IUnknown> unknown;
  EXPECT_EQ(adapter->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(unknown.out())), S_OK);
  Ptr<ICalendarDatabase> database;
  EXPECT_EQ(adapter->QueryInterface(IID_ICalendarDatabase, reinterpret_cast<void **>(database.out())), E_NOINTERFACE);
}
