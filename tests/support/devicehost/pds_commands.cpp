// The calendar service in the device host, created through COM as a client creates it (the
// membership service's and the PIM adapter's libraries are registered too: the service
// creates them). Times are UTC, written 2026-07-14T08:00:00.
//   pds create | pds release   "pds create <hresult>", "pds release"
//   pds enableCalendarSharing | disableCalendarSharing | closeCalendarSession   "... <hresult>"
//   pds isCalendarEnabled | isCalendarInstalled | getCalendarShareWithEveryone
//       | getCalendarFirstDayOfWeek                        "... <hresult> <value>"
//   pds setCalendarShareWithEveryone <0|1>   pds setCalendarFirstDayOfWeek <n>
//   pds getCalendarACL                  "... <hresult> <n> <huid|group>..."
//   pds setCalendarACL <huid,...|->
//   pds startNewCalendarSession | addUsersToCalendarSession | removeUsersFromCalendarSession
//       <huid,...|->
//   pds requestFreeBusyTime <start> <end>
//   pds sendMeetingRequest <start> <end> <type> <status> <subject>|<location>|<note>
//                                       "... <hresult> <n> <huid,...|->" (the users in DND)
//   pds replyMeetingRequest <hAppID> <reply>
//   pds createAndTransferVCardFromContact
// Events, one line each:
//   "pds event start <result>", "pds event reply <peer> <n> <start>/<end>/<status>...",
//   "pds event failed <peer> <reason>",
//   "pds event meeting <peer> <hAppID> <subject>|<location>|<start>|<end>|<type>|<status>|<names>",
//   "pds event answer <peer> <reply> <subject>|<location>|<start>|<end>|<type>",
//   "pds event vcard <result>".
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "NEB_PDS_IService.h"

#include <cstdio>
#include <functional>
#include <map>

namespace {
using devicehost::hr;
using devicehost::restOf;
using devicehost::say;
using devicehost::utf8;

// Taking long long lets the unsigned handles, signed counts, enums and chars used here share one
// helper without loss. A char of 1 prints as "1", not as a control character.
std::string n(long long value) { return std::to_string(value); }

// Each field is a WORD of at most 65535, so the longest text is six times 5 digits, 5 separators
// and the terminator: 36 characters, within the buffer's 40.
std::string timeText(const SYSTEMTIME &t) {
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return buffer;
}

// Inverse of timeText. sscanf stops at the first part that does not match and the later parts stay
// 0, so "2026-07-14" gives midnight. The day of the week and the milliseconds are not set and stay
// 0.
SYSTEMTIME timeOf(const std::string &text) {
  SYSTEMTIME t = {};
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::sscanf(text.c_str(), "%u-%u-%uT%u:%u:%u", &year, &month, &day, &hour, &minute, &second);
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(day);
  t.wHour = WORD(hour);
  t.wMinute = WORD(minute);
  t.wSecond = WORD(second);
  return t;
}

// A text array's contents up to its terminator or its end.
template <size_t N> std::string arrayText(const WCHAR (&text)[N]) {
  // Copying exactly N characters first keeps the search inside an array that is filled to its end.
  // In that case find gives npos and substr keeps all N; for 'a', 'b', 0, 'x' it gives 2 and the
  // text is "ab".
  std::u16string value(text, N);
  return utf8(value.substr(0, value.find(u'\0')).c_str());
}

// The part shared by the meeting and answer events, up to the type. The status is left out because
// the meeting event alone appends it.
std::string fields(const NEB_PDS_TMeetingRequest &request) {
  return arrayText(request.wszSubject) + "|" + arrayText(request.wszLocation) + "|" + timeText(request.stStarts) +
         "|" + timeText(request.stEnds) + "|" + n(request.eAppType);
}

// Receives the service's events and turns each into one line of output. The multi-threaded model
// makes the reference count interlocked, so references may be taken and dropped on different
// threads.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_PDS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_PDS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onStartSessionResult(NEB_PDS_EStartSessionResult result) override {
    say("pds event start " + n(result));
    return S_OK;
  }
  STDMETHODIMP onQueryReply(unsigned int peer, int count, NEB_PDS_TAppInfo *appointments) override {
    // The count is printed as received, while the loop also needs a non-null array. A count of 2
    // with a null array gives a line ending in "2" with no appointments after it.
    std::string line = "pds event reply " + n(peer) + " " + n(count);
    for (int i = 0; appointments != nullptr && i < count; ++i)
      line += " " + timeText(appointments[i].starts) + "/" + timeText(appointments[i].ends) + "/" +
              n(appointments[i].status);
    say(line);
    return S_OK;
  }
  STDMETHODIMP onRequestFailed(unsigned int peer, NEB_PDS_ERequestFailedReason reason) override {
    say("pds event failed " + n(peer) + " " + n(reason));
    return S_OK;
  }
  STDMETHODIMP onMeetingRequest(unsigned int peer, NEB_PDS_TMeetingRequest *request, unsigned int id) override {
    // Joins the names with a comma before each one but the first, so three attendees give "A,B,C".
    // With no attendees the line ends at the last bar.
    std::string names;
    for (int i = 0; i < request->nAttendees; ++i)
      names += (i ? "," : "") + arrayText(request->pAttendees[i].wsaName);
    say("pds event meeting " + n(peer) + " " + n(id) + " " + fields(*request) + "|" + n(request->eAppStatus) + "|" +
        names);
    return S_OK;
  }
  STDMETHODIMP onMeetingRequestReply(unsigned int peer, NEB_PDS_EMeetingRequestReply reply,
                                     NEB_PDS_TMeetingRequest *request) override {
    say("pds event answer " + n(peer) + " " + n(reply) + " " + fields(*request));
    return S_OK;
  }
  // Only the result is reported; the text and the last number are left unnamed because they are
  // not used.
  STDMETHODIMP onTransferVCard(NEB_PDS_ERequestFailedReason result, LPWSTR, unsigned int) override {
    say("pds event vcard " + n(result));
    return S_OK;
  }
};

// State shared by the commands: create fills all three and release clears the service. The cookie
// identifies the sink's connection on s_point, so the two belong together.
CComPtr<NEB_PDS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

// The sink is connected as part of creation, so a created service has its events printed without a
// further command.
HRESULT create() {
  return devicehost::createAdvised<Sink, _NEB_PDS_IServiceEvents>({"LUM_MMS", "NEB_PIM_OUTLOOK", "NEB_PDS"}, CLSID_NEB_PDS_CService, IID_NEB_PDS_IService, IID__NEB_PDS_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

// Disconnects the sink while the connection point is still held, then drops the service. CComPtr's
// Release sets the pointer to null and does nothing if it already is.
void release() {
  devicehost::unadvise(s_point, s_cookie);
  s_service.Release();
}

// The common shape of the table's entries: read the arguments from the stream, call the service,
// return the answer's text from the HRESULT onwards.
typedef std::function<std::string(NEB_PDS_IService &, std::istringstream &)> Method;

// Wraps a method without parameters. The member pointer is captured by value, so the table entry
// stays valid after this function returns.
Method plain(HRESULT (NEB_PDS_IService::*method)()) {
  return [method](NEB_PDS_IService &s, std::istringstream &) { return hr((s.*method)()); };
}

// Wraps a method with a single char output. The value starts at 0 and is printed even on failure,
// and it is not reduced to 0 or 1, so a char of 2 shows as 2.
Method flag(HRESULT (NEB_PDS_IService::*method)(char *)) {
  return [method](NEB_PDS_IService &s, std::istringstream &) {
    char value = 0;
    HRESULT result = (s.*method)(&value);
    return hr(result) + " " + n(value);
  };
}

// Wraps the three session methods that take a user list. An empty list is passed as count 0 with a
// null pointer. The count is a short, so a list must stay within 32767 users.
Method users(HRESULT (NEB_PDS_IService::*method)(short, unsigned int *)) {
  return [method](NEB_PDS_IService &s, std::istringstream &in) {
    std::string list;
    in >> list;
    std::vector<unsigned int> peers = devicehost::handles(list);
    return hr((s.*method)(short(peers.size()), peers.empty() ? nullptr : peers.data()));
  };
}

std::string sendMeetingRequest(NEB_PDS_IService &s, std::istringstream &in) {
  std::string start, end;
  int type = 0, status = 0;
  in >> start >> end >> type >> status;
  // The four values before this contain no spaces and are read as words; the remainder is taken
  // whole so that subject, location and note may contain spaces.
  std::string rest = restOf(in);
  // For "Plan|Room 2|Bring notes", first is 4 and second is 11. Without any bar both are npos,
  // since the second search then starts again at 0 and finds nothing either.
  size_t first = rest.find('|'), second = rest.find('|', first == std::string::npos ? 0 : first + 1);
  std::u16string subject = com::widen(rest.substr(0, first));
  // In the example the length is 11 - 4 - 1 = 6, "Room 2". If the second bar is absent, the
  // subtraction from npos leaves a huge length, which substr cuts to the end of the text.
  std::u16string location = first == std::string::npos ? u"" : com::widen(rest.substr(first + 1, second - first - 1));
  std::u16string note = second == std::string::npos ? u"" : com::widen(rest.substr(second + 1));
  // The copies below write no terminator; the zeros set here are what follows the subject and the
  // location in their arrays.
  NEB_PDS_TMeetingRequest request = {};
  // Caps the text at 265 characters before it goes into the fixed array. The min matters, because
  // resize with a larger number would pad a short text.
  subject.resize(std::min<size_t>(subject.size(), 265));
  location.resize(std::min<size_t>(location.size(), 265));
  std::copy(subject.begin(), subject.end(), request.wszSubject);
  std::copy(location.begin(), location.end(), request.wszLocation);
  request.stStarts = timeOf(start);
  request.stEnds = timeOf(end);
  request.eAppType = NEB_PDS_EAppointmentType(type);
  request.eAppStatus = NEB_PDS_EAppointmentStatus(status);
  // Points into the local string, so note has to stay alive and unchanged until the call has
  // returned.
  request.wszNote = note.data();
  // Outputs of the call: the users in DND come back in an array that this function must free with
  // CoTaskMemFree, after the loop has read it. Two users 5 and 9 end the answer with "2 5,9", none
  // with "0 -".
  short count = 0;
  unsigned int *dnd = nullptr;
  HRESULT result = s.sendMeetingRequest(&request, &count, &dnd);
  std::string list;
  for (short i = 0; dnd != nullptr && i < count; ++i)
    list += (i ? "," : "") + n(dnd[i]);
  CoTaskMemFree(dnd);
  return hr(result) + " " + n(count) + " " + (list.empty() ? "-" : list);
}

// Maps the word after "pds" to its call. It is defined before s_join, so it is already built when
// the command table is registered.
const std::map<std::string, Method> kMethods = {
    {"enableCalendarSharing", plain(&NEB_PDS_IService::enableCalendarSharing)},
    {"disableCalendarSharing", plain(&NEB_PDS_IService::disableCalendarSharing)},
    {"closeCalendarSession", plain(&NEB_PDS_IService::closeCalendarSession)},
    {"isCalendarEnabled", flag(&NEB_PDS_IService::isCalendarEnabled)},
    {"isCalendarInstalled", flag(&NEB_PDS_IService::isCalendarInstalled)},
    {"getCalendarShareWithEveryone", flag(&NEB_PDS_IService::getCalendarShareWithEveryone)},
    {"setCalendarShareWithEveryone",
     [](NEB_PDS_IService &s, std::istringstream &in) {
       // Read as an int and then narrowed, because reading straight into a char would take the
       // character '1', which is 49. A missing argument leaves 0.
       int value = 0;
       in >> value;
       return hr(s.setCalendarShareWithEveryone(char(value)));
     }},
    {"getCalendarFirstDayOfWeek",
     [](NEB_PDS_IService &s, std::istringstream &) {
       // Starts as Sunday, so that is the day printed if the call fails without setting one.
       NEB_PDS_EFirstDayOfWeek day = NEB_PDS_EFirstDayOfWeek_SUNDAY;
       HRESULT result = s.getCalendarFirstDayOfWeek(&day);
       return hr(result) + " " + n(day);
     }},
    {"setCalendarFirstDayOfWeek",
     [](NEB_PDS_IService &s, std::istringstream &in) {
       // The number is cast without a range check, so a value outside the enum reaches the service
       // as typed.
       int day = 0;
       in >> day;
       return hr(s.setCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek(day)));
     }},
    {"getCalendarACL",
     [](NEB_PDS_IService &s, std::istringstream &) {
       // Group entries are shown by name and user entries by handle. The array belongs to the
       // caller and is freed once the text is built, since the loop reads from it.
       int count = 0;
       LUM_MMS_TACLEntry *entries = nullptr;
       HRESULT result = s.getCalendarACL(&count, &entries);
       std::string text = hr(result) + " " + n(count);
       for (int i = 0; entries != nullptr && i < count; ++i)
         text += " " + (entries[i].bIsGroup ? arrayText(entries[i].szGroupName) : n(entries[i].hUID));
       CoTaskMemFree(entries);
       return text;
     }},
    {"setCalendarACL",
     [](NEB_PDS_IService &s, std::istringstream &in) {
       // Builds user entries only: the zeroed entry leaves bIsGroup false. An empty list is sent
       // as count 0 with a null pointer.
       std::string list;
       in >> list;
       std::vector<LUM_MMS_TACLEntry> entries;
       for (unsigned int peer : devicehost::handles(list)) {
         LUM_MMS_TACLEntry entry = {};
         entry.hUID = peer;
         entries.push_back(entry);
       }
       return hr(s.setCalendarACL(int(entries.size()), entries.empty() ? nullptr : entries.data()));
     }},
    {"startNewCalendarSession", users(&NEB_PDS_IService::startNewCalendarSession)},
    {"addUsersToCalendarSession", users(&NEB_PDS_IService::addUsersToCalendarSession)},
    {"removeUsersFromCalendarSession", users(&NEB_PDS_IService::removeUsersFromCalendarSession)},
    {"requestFreeBusyTime",
     [](NEB_PDS_IService &s, std::istringstream &in) {
       // Each time is one word, the T standing where a space would split it. A missing time stays
       // empty and becomes the all-zero time.
       std::string start, end;
       in >> start >> end;
       return hr(s.requestFreeBusyTime(timeOf(start), timeOf(end)));
     }},
    {"sendMeetingRequest", sendMeetingRequest},
    {"replyMeetingRequest",
     [](NEB_PDS_IService &s, std::istringstream &in) {
       // The id is the number printed after the peer in the "pds event meeting" line.
       unsigned int id = 0;
       int reply = 0;
       in >> id >> reply;
       return hr(s.replyMeetingRequest(id, NEB_PDS_EMeetingRequestReply(reply)));
     }},
    {"createAndTransferVCardFromContact",
     [](NEB_PDS_IService &s, std::istringstream &) { return hr(s.createAndTransferVCardFromContact(nullptr, 0, 0)); }},
};

// Hands the shared runner this file's table, service pointer and create and release functions; the
// return value is the runner's.
bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("pds", command, in, s_service, kMethods, create, release);
}

// Constructing s_join during static initialisation adds the commands to the host's table.
// Everything here has internal linkage, so this registration is the only way in from outside.
struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
