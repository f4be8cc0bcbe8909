// What the calendar service tests share: the service over the fake middleware with the real
// membership service beside it, the PIM adapter module registered in the device home with the
// device's calendar as an iCalendar file there (or a test adapter without a calendar, or none),
// a sink that writes every event as one line, and the calendar messages the service sent.
#pragma once

#include "MmsTestSupport.h"
#include "NoCalendarAdapter.h"
#include "NEB_PDS_CService.h"
#include "PDS_Messages.h"
#include "PimTestZone.h"
#ifdef PDS_PIM_IN_PROCESS
#include "COutlookPimAdapter.h"
#endif

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace pdstest {

using mmstest::narrow;

inline std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }

// Prints the fields as they stand, with no zone conversion and without milliseconds. Even six
// five-digit fields with their five separators and the final null take 36 characters, so the
// buffer of 40 holds any SYSTEMTIME.
inline std::string timeText(const SYSTEMTIME &t) {
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return buffer;
}

// The day of the week and the milliseconds stay zero, and nothing checks that the date exists.
inline SYSTEMTIME utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME t = {};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(day);
  t.wHour = WORD(hour);
  t.wMinute = WORD(minute);
  t.wSecond = WORD(second);
  return t;
}

// The service under test with its two factory methods replaced, so that a test chooses the
// membership service and the adapter. The choices are static because CreateInstance passes no
// arguments; set them before the service is made.
class TestPds : public NEB_PDS_CService {
public:
  enum Adapter { REAL, NO_CALENDAR, NONE };
  static LUM_MMS_IService *s_membership;
  static Adapter s_adapter;
  static DWORD s_pendingCheckMs;

  // The interval is copied at construction, so changing s_pendingCheckMs affects only services
  // made afterwards.
  TestPds() { m_nPendingCheckMs = s_pendingCheckMs; }
  DWORD idleTimeout() const { return logoutIdleTimeout(); }
  bool loggedIn() {
    LUM_CString id;
    bool in = false;
    ICalendarDatabase *database = nullptr;
    GetOutlookStateVariables(id, in, database);
    return in;
  }

protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    // A null pointer plays a device without a membership service. Otherwise the caller gets a
    // reference of its own, since s_membership is borrowed from the fixture and holds none.
    if (s_membership == nullptr)
      return E_FAIL;
    *service = s_membership;
    s_membership->AddRef();
    return S_OK;
  }
  HRESULT createPimAdapter(IPimAdapter **adapter) override {
    // REAL goes through the normal creation path, or through the compiled-in class in the
    // in-process build; the other two values never reach the real adapter.
    if (s_adapter == REAL) {
#ifdef PDS_PIM_IN_PROCESS
      // The sanitizer build has the adapter's sources compiled in.
      CComObject<COutlookPimAdapter> *made = nullptr;
      HRESULT hr = CComObject<COutlookPimAdapter>::CreateInstance(&made);
      if (FAILED(hr))
        return hr;
      // CreateInstance hands back an object with a reference count of zero; this call makes the
      // one reference that passes to the caller.
      made->AddRef();
      *adapter = made;
      return S_OK;
#else
      return NEB_PDS_CService::createPimAdapter(adapter);
#endif
    }
    // The result COM gives for a class that is not registered, so the service sees a device on
    // which no adapter is installed.
    if (s_adapter == NONE)
      return REGDB_E_CLASSNOTREG;
    CComObject<NoCalendarAdapter> *made = nullptr;
    CComObject<NoCalendarAdapter>::CreateInstance(&made);
    made->AddRef();
    *adapter = made;
    return S_OK;
  }
};
inline LUM_MMS_IService *TestPds::s_membership = nullptr;
inline TestPds::Adapter TestPds::s_adapter = TestPds::REAL;
inline DWORD TestPds::s_pendingCheckMs = 60000;

// Every event as one line:
//   "start <result>", "reply <peer> <n> <start>/<end>/<status> ...", "failed <peer> <reason>",
//   "meeting <peer> <hAppID> <subject>|<location>|<start>|<end>|<type>|<status>|<attendees>",
//   "answer <peer> <reply> <subject>|<location>|<start>|<end>|<type>".
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_PDS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_PDS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onStartSessionResult(NEB_PDS_EStartSessionResult result) override {
    return add("start " + std::to_string(int(result)));
  }
  STDMETHODIMP onQueryReply(unsigned int peer, int count, NEB_PDS_TAppInfo *appointments) override {
    // Appointments keep the order in which the service delivers them, so a comparison with the
    // whole line also checks the order. One busy entry from peer 7 reads "reply 7 1
    // 2026-07-14T08:00:00/2026-07-14T09:30:00/2"; an empty answer is just "reply 7 0".
    std::string line = "reply " + std::to_string(peer) + " " + std::to_string(count);
    for (int i = 0; i < count; ++i)
      line += " " + timeText(appointments[i].starts) + "/" + timeText(appointments[i].ends) + "/" +
              std::to_string(int(appointments[i].status));
    return add(line);
  }
  STDMETHODIMP onRequestFailed(unsigned int peer, NEB_PDS_ERequestFailedReason reason) override {
    return add("failed " + std::to_string(peer) + " " + std::to_string(int(reason)));
  }
  STDMETHODIMP onMeetingRequest(unsigned int peer, NEB_PDS_TMeetingRequest *request, unsigned int id) override {
    // Attendee names come last, joined by commas, as in "Bert,Anna". With no attendees the line
    // still ends in the bar after the status.
    std::string line = "meeting " + std::to_string(peer) + " " + std::to_string(id) + " " + fields(*request) + "|" +
                       std::to_string(int(request->eAppStatus)) + "|";
    for (int i = 0; i < request->nAttendees; ++i)
      line += (i ? "," : "") + narrow(request->pAttendees[i].wsaName);
    return add(line);
  }
  STDMETHODIMP onMeetingRequestReply(unsigned int peer, NEB_PDS_EMeetingRequestReply reply,
                                     NEB_PDS_TMeetingRequest *request) override {
    return add("answer " + std::to_string(peer) + " " + std::to_string(int(reply)) + " " + fields(*request));
  }
  STDMETHODIMP onTransferVCard(NEB_PDS_ERequestFailedReason result, LPWSTR, unsigned int) override {
    // Only the result is recorded; the text and the number that come with it are left out of the
    // line.
    return add("vcard " + std::to_string(int(result)));
  }

  static std::string fields(const NEB_PDS_TMeetingRequest &request) {
    return narrow(request.wszSubject) + "|" + narrow(request.wszLocation) + "|" + timeText(request.stStarts) + "|" +
           timeText(request.stEnds) + "|" + std::to_string(int(request.eAppType));
  }

  HRESULT add(const std::string &line) {
    // The hook is copied under the lock but called after it is released. The mutex is not
    // recursive, so a hook that calls lines(), has() or clear() would otherwise deadlock. The line
    // is stored first, so the hook already finds it there.
    std::function<void(const std::string &)> call;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_lines.push_back(line);
      call = hook;
    }
    if (call)
      call(line);
    return S_OK;
  }
  // Returns a copy, so callers can walk the lines without the lock while further events arrive.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  // Call this before a step whose events must be told from earlier ones: has, waitFor and
  // waitStarting search all lines kept since the last clear.
  void clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
  }
  bool has(const std::string &line) {
    for (const std::string &each : lines())
      if (each == line)
        return true;
    return false;
  }
  // Succeeds at once if the line came before the call, so no event is missed between an action and
  // the wait for it.
  bool waitFor(const std::string &line) {
    return mmstest::eventually([&] { return has(line); });
  }
  // The first line beginning with prefix, once one came; empty when none came in time.
  std::string waitStarting(const std::string &prefix) {
    std::string found;
    mmstest::eventually([&] {
      for (const std::string &each : lines())
        if (each.rfind(prefix, 0) == 0) {
          found = each;
          return true;
        }
      return false;
    });
    return found;
  }

  // Runs on the thread that fires the event and holds up that callback until it returns. Assign it
  // before events can arrive, because assigning it does not take m_lock.
  std::function<void(const std::string &)> hook;

private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// A file that does not exist reads as an empty string, so a poll may begin before the file is
// first written.
inline std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A VEVENT of the device's calendar file; times in UTC ("20260714T080000Z") or dates.
inline std::string event(const std::string &uid, const std::string &summary, const std::string &start,
                         const std::string &end, const std::string &more = "") {
  // Eight characters, as in "20260716", mean a date and so an all-day event. Only the start is
  // looked at, so the end must have the same form. Text in more has to be whole lines, each with
  // its own CRLF.
  bool allDay = start.size() == 8;
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nDTSTART" + (allDay ? ";VALUE=DATE:" : ":") +
         start + "\r\nDTEND" + (allDay ? ";VALUE=DATE:" : ":") + end + "\r\n" + more + "END:VEVENT\r\n";
}
inline std::string calendar(const std::string &events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// Prepares everything around the calendar service but does not create it. A test first writes the
// calendar and sets preferences or the TestPds statics, then calls makePds; TearDown releases the
// service if the test has not.
class ServiceFixture : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    TIME_ZONE_INFORMATION zone = pimtest::centralEurope();
    win32::setTimeZoneForTests(&zone);
    mmstest::ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    // The same address as the invitee's in request(), so this device is the one such a request
    // invites.
    ASSERT_EQ(S_OK, m_service->setUserEmailAddr(const_cast<LPWSTR>(u"anna@example.org")));
    ASSERT_EQ(S_OK, m_service->activate());
#ifndef PDS_PIM_IN_PROCESS
    // The adapter is loaded from its shared library and registered through its own entry point, so
    // that creating it through COM finds the class. The in-process build skips this and leaves
    // m_module null.
    m_module = dlopen(PIM_MODULE_PATH, RTLD_NOW);
    ASSERT_NE(m_module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(m_module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(S_OK, registerServer());
#endif
    preference(_T("PIM"), _T("CalendarFile"), calendarFile().string());
    // The statics outlive a test, so each SetUp puts back the defaults that an earlier test may
    // have changed.
    TestPds::s_membership = m_service;
    TestPds::s_adapter = TestPds::REAL;
    TestPds::s_pendingCheckMs = 60000;
  }
  void TearDown() override {
    // The service goes first, while the membership service and the adapter's library are still
    // there. The library is unloaded only after the base class's teardown, because releasing an
    // object whose code is already unmapped would crash.
    releasePds();
    TestPds::s_membership = nullptr;
    mmstest::ServiceTest::TearDown();
    if (m_module)
      dlclose(m_module);
    win32::setTimeZoneForTests(nullptr);
  }

  std::filesystem::path calendarFile() const { return m_home.path() / "calendar.ics"; }
  void writeCalendar(const std::string &events) {
    std::ofstream(calendarFile(), std::ios::binary) << calendar(events);
  }

  static void preference(const TCHAR *section, const TCHAR *key, const std::string &value) {
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, section, _T("")).setPreference(key, LUM_CString(value.c_str()));
  }
  static std::string preference(const TCHAR *key) {
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    return text(LUM_CPreferences(application, _T("PDS"), _T("")).getPreference(key, LUM_CString(_T("<none>")), false));
  }

  HRESULT makePds() {
    HRESULT hr = CComObject<TestPds>::CreateInstance(&m_pds);
    if (FAILED(hr))
      return hr;
    // The fixture keeps one reference to the service and one to the sink, as both are created with
    // a count of zero; releasePds gives them back.
    m_pds->AddRef();
    CComObject<Sink>::CreateInstance(&m_events);
    m_events->AddRef();
    CComPtr<IConnectionPoint> point;
    m_pds->FindConnectionPoint(IID__NEB_PDS_IServiceEvents, &point);
    // The cookie must be kept, since Unadvise identifies the connection by it.
    return point->Advise(static_cast<_NEB_PDS_IServiceEvents *>(m_events), &m_cookie);
  }
  void releasePds() {
    // Lets a test release the service early: the pointer is cleared below, and the call from
    // TearDown then does nothing.
    if (m_pds == nullptr)
      return;
    CComPtr<IConnectionPoint> point;
    m_pds->FindConnectionPoint(IID__NEB_PDS_IServiceEvents, &point);
    point->Unadvise(m_cookie);
    m_pds->Release();
    m_pds = nullptr;
    m_events->Release();
    m_events = nullptr;
  }

  // A peer with a membership record in the given status.
  LUM_VREN_HUid peer(const std::string &name, int status = LUM_MMS_EUserStatus_ONLINE) {
    LUM_VREN_HUid huid = arrivedPeer();
    mmstest::PeerInfo info;
    info.friendly = name;
    info.email = name + "@example.org";
    info.status = status;
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  void deliver(LUM_VREN_HUid huid, const LUM_CMessage &message, bool authenticated = true) {
    m_fake.deliver(huid, LUM_VREN_EServiceIds_PDS, message, authenticated);
  }
  // The calendar messages sent to a peer so far, each with its type byte taken.
  std::vector<std::pair<int, LUM_CMessage>> sentTo(LUM_VREN_HUid huid) {
    std::vector<std::pair<int, LUM_CMessage>> found;
    for (const auto &sent : m_fake.sentTo(huid)) {
      // The membership service sends to the same peers over the same fake, so its messages are
      // dropped here.
      if (sent.destination != LUM_VREN_EServiceIds_PDS)
        continue;
      LUM_CMessage message = mmstest::messageOf(sent.bytes);
      PDS_EMsgType type = PDS_EMsgType_CAL_QUERY_REQUEST;
      // Reading the type moves the message on to its payload, ready for the matching read
      // function. A message whose type cannot be read is kept as -1, so it still counts.
      int result = PDS_readType(message, type);
      found.emplace_back(result == 0 ? int(type) : -1, message);
    }
    return found;
  }
  std::vector<int> typesSentTo(LUM_VREN_HUid huid) {
    std::vector<int> types;
    for (auto &each : sentTo(huid))
      types.push_back(each.first);
    return types;
  }
  // The reason of the only message 4 sent to the peer; -1 when there is none.
  int refusalTo(LUM_VREN_HUid huid) {
    // Should several refusals have been sent, the last readable one decides. Each call decodes the
    // sent bytes afresh, so reading here takes nothing from later calls.
    int reason = -1;
    for (auto &each : sentTo(huid)) {
      NEB_PDS_ERequestFailedReason read = NEB_PDS_ERequestFailedReason_SUCCESS;
      if (each.first == PDS_EMsgType_CAL_REQUEST_FAILED && PDS_readRequestFailed(each.second, read) == 0)
        reason = int(read);
    }
    return reason;
  }
  // Looks at everything sent to the peer so far, so a message sent before the call counts too.
  bool waitForSent(LUM_VREN_HUid huid, int type) {
    return mmstest::eventually([&] {
      for (int each : typesSentTo(huid))
        if (each == type)
          return true;
      return false;
    });
  }

  // A meeting request as an organiser's service writes it.
  static PDS_TMeetingRequestData request(const std::string &subject, NEB_PDS_EAppointmentStatus status,
                                         NEB_PDS_EAppointmentType type = NEB_PDS_EAppointmentType_NORMAL) {
    PDS_TMeetingRequestData data;
    PDS_copyText(data.record.wszSubject, 266, LUM_CString(subject.c_str()));
    PDS_copyText(data.record.wszLocation, 266, LUM_CString("Room 4"));
    // 09:00 to 10:30 UTC on 15 July 2026, which is 11:00 to 12:30 in Central European summer time.
    data.record.stStarts = utc(2026, 7, 15, 9, 0, 0);
    data.record.stEnds = utc(2026, 7, 15, 10, 30, 0);
    data.record.eAppType = type;
    data.record.eAppStatus = status;
    data.record.bReminderOn = 1;
    data.record.lLeadTimeMins = 15;
    NEB_PDS_TAttendee organiser = {};
    PDS_copyText(organiser.wsaName, 265, LUM_CString("Bert"));
    PDS_copyText(organiser.wsaEmailAddr, 512, LUM_CString("bert@example.org"));
    organiser.eType = NEB_PDS_EAttendeeType_REQUIRED;
    // Copied from the organiser, so the invitee is a required attendee as well; only name and
    // address are replaced.
    NEB_PDS_TAttendee invitee = organiser;
    PDS_copyText(invitee.wsaName, 265, LUM_CString("Anna"));
    PDS_copyText(invitee.wsaEmailAddr, 512, LUM_CString("anna@example.org"));
    data.attendees = {organiser, invitee};
    data.note = u"Bring the figures.";
    // Kept after the assignments to attendees and note, because assigning a vector or a string can
    // move its storage.
    data.repoint();
    return data;
  }

  void *m_module = nullptr;
  CComObject<TestPds> *m_pds = nullptr;
  CComObject<Sink> *m_events = nullptr;
  DWORD m_cookie = 0;
};

} // namespace pdstest
