// What the PIM adapter tests share: a test device with the adapter module registered in its own
// hive, a fixed time zone with daylight saving, BSTR and DATE helpers, and file helpers.
#pragma once

#include "DeviceHome.h"
#include "PimTestZone.h"
#include "NEB_PIM_OUTLOOK.h"
#include "TempDir.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "LUM_CTime.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace pimtest {

class Bstr {
public:
  Bstr() = default;
  explicit Bstr(const char *utf8) {
    std::u16string wide = win32::toUtf16(utf8);
    m_text = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(wide.c_str()), UINT(wide.size()));
  }
  ~Bstr() { SysFreeString(m_text); }
  Bstr(const Bstr &) = delete;
  Bstr &operator=(const Bstr &) = delete;
  BSTR *out() {
    SysFreeString(m_text);
    m_text = nullptr;
    return &m_text;
  }
  operator BSTR() const { return m_text; }
  bool isNull() const { return m_text == nullptr; }
  std::string utf8() const {
    return m_text ? win32::toUtf8(std::u16string(reinterpret_cast<const char16_t *>(m_text), SysStringLen(m_text)))
                  : std::string("<null>");
  }

private:
  BSTR m_text = nullptr;
};

inline DATE utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  return LUM_CTime(year, month, day, hour, minute, second, ms).GetOleDateTime();
}
// The UTC date of a local wall time in the test zone.
inline DATE local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return LUM_CTime::ConvertLocalTimeToUTC(utc(year, month, day, hour, minute, second), 10);
}
// A tenth of a second, the base library's precision.
constexpr double kTenth = 1.0 / 864000.0;

inline std::string utf8Of(const LUM_CString &text) {
#ifdef UNICODE
  return win32::toUtf8(text.c_str());
#else
  return text.c_str();
#endif
}

inline std::string readText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
inline void writeText(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The file with its changing values fixed: UIDs of our events and the stamp of each save.
inline std::string normalised(const std::string &text) {
  std::string fixed = std::regex_replace(text, std::regex("UID:[0-9a-f-]+@marvane"), "UID:<uid>");
  return std::regex_replace(fixed, std::regex("DTSTAMP:[0-9TZ]+"), "DTSTAMP:<stamp>");
}

template <class I> class Ptr {
public:
  Ptr() = default;
  ~Ptr() { reset(); }
  Ptr(const Ptr &) = delete;
  Ptr &operator=(const Ptr &) = delete;
  I **out() {
    reset();
    return &m_p;
  }
  I *operator->() const { return m_p; }
  operator I *() const { return m_p; }
  I *get() const { return m_p; }
  void reset() {
    if (m_p)
      m_p->Release();
    m_p = nullptr;
  }

private:
  I *m_p = nullptr;
};

// A device with the adapter module registered in its hive, the test zone and a calendar file of
// its own ("calendar.ics" in a temporary folder, through the preference).
class PimDevice : public ::testing::Test {
protected:
  void SetUp() override {
    TIME_ZONE_INFORMATION zone = centralEurope();
    win32::setTimeZoneForTests(&zone);
    LUM_CApp::getInstance()->shutdown();
    m_module = dlopen(PIM_MODULE_PATH, RTLD_NOW);
    ASSERT_NE(m_module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(m_module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0)));
    setCalendarFile(calendarFile().string());
  }
  void TearDown() override {
    CoUninitialize();
    if (m_module)
      dlclose(m_module);
    LUM_CApp::getInstance()->shutdown();
    win32::setTimeZoneForTests(nullptr);
  }

  std::filesystem::path calendarFile() const { return m_files / "calendar.ics"; }
  std::string calendarText() const { return readText(calendarFile()); }

  static void setCalendarFile(const std::string &path) {
    LUM_CApp *app = LUM_CApp::getInstance();
    app->initialize();
    LUM_CString application;
    app->getAppNameAndInstance(application);
    LUM_CPreferences(application, _T("PIM"), nullptr).setPreference(_T("CalendarFile"), LUM_CString(path.c_str()));
  }

  void createAdapter(Ptr<IPimAdapter> &adapter) {
    ASSERT_EQ(CoCreateInstance(CLSID_COutlookPimAdapter, nullptr, CLSCTX_INPROC_SERVER, IID_IPimAdapter,
                               reinterpret_cast<void **>(adapter.out())),
              S_OK);
  }
  // A logged-on adapter and its calendar database (owned by the adapter).
  ICalendarDatabase *open(Ptr<IPimAdapter> &adapter) {
    createAdapter(adapter);
    if (!adapter)
      return nullptr;
    Bstr id;
    EPimAdapterResult result = EPimAdapterResult_ERROR;
    EXPECT_EQ(adapter->Logon(id.out(), &result), S_OK);
    EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
    ICalendarDatabase *database = nullptr;
    EXPECT_EQ(adapter->GetCalendarDatabase(&database, &result), S_OK);
    EXPECT_EQ(result, EPimAdapterResult_SUCCESS);
    return database;
  }

  static void newEntry(ICalendarDatabase *database, Ptr<ICalendarEntry> &entry) {
    ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
    ASSERT_EQ(database->CreateCalendarEntry(entry.out(), &result), S_OK);
    ASSERT_EQ(result, ECalendarDatabaseResult_SUCCESS);
  }
  static ECalendarDatabaseResult add(ICalendarDatabase *database, ICalendarEntry *entry) {
    ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
    EXPECT_EQ(database->AddCalendarEntry(entry, &result), S_OK);
    return result;
  }
  static std::string idOf(ICalendarEntry *entry) {
    Bstr id;
    entry->get_entryId(id.out());
    return id.utf8();
  }

  testsupport::DeviceHome m_home;
  testsupport::TempDir m_files;
  void *m_module = nullptr;
};

} // namespace pimtest
