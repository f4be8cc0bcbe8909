// The printer sharing service in the device host, created through COM after "mms create" (the
// membership and file transfer libraries are registered too: the service creates them):
//   pss create | pss release                     "pss create <hresult>", "pss release"
//   pss sendRequest <huid> <path>...             "... <hresult> <id>"
//   pss replyRequest <id> <0 accept|1 deny|2 time-out>
//   pss cancel <id>
//   pss enableWith [<printer>]                   pss disableSharing
//   pss isEnabled                                "... <hresult> <0|1>"
//   pss getPrinters                              "... <hresult> <n> <name>:<default>..."
//   pss getDefaultPrinter                        "... <hresult> <name>"
//   pss setDefaultPrinter <name>
//   pss getTimeoutValue                          "... <hresult> <seconds>"
//   pss setTimeoutValue <seconds>
//   pss getShareWithEveryone                     "... <hresult> <0|1>"
//   pss setShareWithEveryone <0|1>
//   pss getACL                                   "... <hresult> <n> <huid>..."
//   pss setACL <huid,...|->
//   pss getSupportedFileTypes                    "... <hresult> <n> <type>..."
// Methods without outputs answer "pss <method> <hresult>". Events, one line each:
//   "pss event request <id> <peer> <time-out> <name>,..."
//   "pss event status <id> <status> <index> <percent> <name>"
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "LUM_MMS_TACLEntry.h"
#include "NEB_PSS_IService.h"

#include <functional>
#include <map>

namespace {
using devicehost::hr;
using devicehost::restOf;
using devicehost::say;
using devicehost::taken;
using devicehost::utf8;

// Takes unsigned values only. Signed ones go to std::to_string directly in this file, because -1
// would print here as 4294967295.
std::string n(unsigned int value) { return std::to_string(value); }

// Prints one line for each event. The interlocked reference count of the multi-threaded model lets
// references be taken and dropped on different threads.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_PSS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_PSS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onPrintingRequest(unsigned int h, unsigned int peer, int timeout, int count,
                                 NEB_PSS_TFileInfo *files) override {
    // Builds the comma-separated list: two files give "a.txt,b.txt", and a count of 0 leaves the
    // line ending in a space.
    std::string names;
    for (int i = 0; i < count; ++i)
      names += (i ? "," : "") + utf8(files[i].wszName);
    say("pss event request " + n(h) + " " + n(peer) + " " + std::to_string(timeout) + " " + names);
    return S_OK;
  }
  STDMETHODIMP onPrintingStatus(unsigned int h, NEB_PSS_EPrintingStatus status, LPWSTR name, int index,
                                unsigned int percent) override {
    // The index is signed and so bypasses n. The name comes last, so spaces in it cannot shift the
    // other fields.
    say("pss event status " + n(h) + " " + n(unsigned(status)) + " " + std::to_string(index) + " " + n(percent) +
        " " + utf8(name));
    return S_OK;
  }
};

// Filled by create and used by each later command. s_cookie is the connection's number on s_point
// and is of use only together with it.
CComPtr<NEB_PSS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

// Creates the service and connects a Sink to its events in one step, leaving the results in the
// three variables above.
HRESULT create() {
  return devicehost::createAdvised<Sink, _NEB_PSS_IServiceEvents>({"LUM_MMS", "LUM_FTS", "NEB_PSS"}, CLSID_NEB_PSS_CService, IID_NEB_PSS_IService, IID__NEB_PSS_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

// The sink is disconnected first, while both the connection point and the service are still held.
// After Release the service pointer is null.
void release() {
  devicehost::unadvise(s_point, s_cookie);
  s_service.Release();
}

// Gives 0 when there is nothing left to read. A failed read also leaves the stream failed, so
// further calls on it give 0 as well.
unsigned int number(std::istringstream &in) {
  unsigned int value = 0;
  in >> value;
  return value;
}

typedef std::function<std::string(NEB_PSS_IService &, std::istringstream &)> Method;

// Wraps a getter with a char output and reduces it to 0 or 1, so a value of -1 is printed as 1.
// The starting 0 is what a failed call shows if it sets nothing.
Method flagGetter(HRESULT (NEB_PSS_IService::*method)(char *)) {
  return [method](NEB_PSS_IService &s, std::istringstream &) {
    char value = 0;
    HRESULT result = (s.*method)(&value);
    return hr(result) + " " + n(value ? 1 : 0);
  };
}

const std::map<std::string, Method> kMethods = {
    {"sendRequest",
     [](NEB_PSS_IService &s, std::istringstream &in) {
       // The first word is the peer and each further word is a path, so a path containing a space
       // would arrive as two.
       unsigned int peer = number(in);
       std::vector<std::u16string> paths;
       std::string path;
       while (in >> path)
         paths.push_back(com::widen(path));
       // Pointers are collected in a second pass, once paths has its final size. Taken during the
       // first loop they could dangle: growing the vector moves the strings, and a short string
       // keeps its characters inside the object.
       std::vector<LPWSTR> pointers;
       for (std::u16string &each : paths)
         pointers.push_back(each.data());
       // Starts at a value that stands out, so an id the call never set is printed as 4294967295
       // and not mistaken for request 0.
       unsigned int id = 0xFFFFFFFF;
       HRESULT result = s.sendRequest(peer, int(pointers.size()), pointers.empty() ? nullptr : pointers.data(), &id);
       return hr(result) + " " + n(id);
     }},
    {"replyRequest",
     [](NEB_PSS_IService &s, std::istringstream &in) {
       // Declarators are initialised from left to right, so the id is read before the reply. As
       // two arguments of one call their order would not be fixed.
       unsigned int id = number(in), reply = number(in);
       return hr(s.replyRequest(id, NEB_PSS_EUserReply(reply)));
     }},
    {"cancel", [](NEB_PSS_IService &s, std::istringstream &in) { return hr(s.cancel(number(in))); }},
    {"enableWith",
     [](NEB_PSS_IService &s, std::istringstream &in) {
       // The rest of the line is used because printer names may contain spaces. With no name the
       // service gets a pointer to an empty string, not null.
       std::u16string printer = com::widen(restOf(in));
       return hr(s.enableWith(printer.data()));
     }},
    {"disableSharing", [](NEB_PSS_IService &s, std::istringstream &) { return hr(s.disableSharing()); }},
    {"isEnabled", flagGetter(&NEB_PSS_IService::isEnabled)},
    {"getPrinters",
     [](NEB_PSS_IService &s, std::istringstream &) {
       // Prints name and default flag per printer, as in "2 Laser:1 Plotter:0". The array is freed
       // after the loop that reads it; CoTaskMemFree accepts null, so a failed call needs no
       // separate path.
       int count = 0;
       NEB_PSS_TPrinter *printers = nullptr;
       HRESULT result = s.getPrinters(&count, &printers);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; printers != nullptr && i < count; ++i)
         text += " " + utf8(printers[i].wszName) + ":" + n(printers[i].bDefault ? 1 : 0);
       CoTaskMemFree(printers);
       return text;
     }},
    {"getDefaultPrinter",
     [](NEB_PSS_IService &s, std::istringstream &) {
       // The string is allocated for the caller. It is passed to taken, and nothing else here
       // frees it.
       LPWSTR name = nullptr;
       HRESULT result = s.getDefaultPrinter(&name);
       return hr(result) + " " + taken(name);
     }},
    {"setDefaultPrinter",
     [](NEB_PSS_IService &s, std::istringstream &in) {
       // Kept in a named string because the pointer from data() must stay valid during the call.
       std::u16string name = com::widen(restOf(in));
       return hr(s.setDefaultPrinter(name.data()));
     }},
    {"getTimeoutValue",
     [](NEB_PSS_IService &s, std::istringstream &) {
       // Signed, so a negative time-out would be shown with its sign.
       int seconds = 0;
       HRESULT result = s.getTimeoutValue(&seconds);
       return hr(result) + " " + std::to_string(seconds);
     }},
    {"setTimeoutValue",
     [](NEB_PSS_IService &s, std::istringstream &in) {
       int seconds = 0;
       in >> seconds;
       return hr(s.setTimeoutValue(seconds));
     }},
    {"getShareWithEveryone", flagGetter(&NEB_PSS_IService::getShareWithEveryone)},
    {"setShareWithEveryone",
     [](NEB_PSS_IService &s, std::istringstream &in) { return hr(s.setShareWithEveryone(char(number(in)))); }},
    {"getACL",
     [](NEB_PSS_IService &s, std::istringstream &) {
       // The count is printed even if the array is null; the loop and the free both cope with that
       // case.
       int count = 0;
       LUM_MMS_TACLEntry *entries = nullptr;
       HRESULT result = s.getACL(&count, &entries);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; entries != nullptr && i < count; ++i)
         text += " " + n(entries[i].hUID);
       CoTaskMemFree(entries);
       return text;
     }},
    {"setACL",
     [](NEB_PSS_IService &s, std::istringstream &in) {
       // Turns "5,9" into two entries that are zero apart from hUID. An empty list becomes count 0
       // with a null pointer.
       std::string list;
       in >> list;
       std::vector<LUM_MMS_TACLEntry> entries;
       for (unsigned int huid : devicehost::handles(list)) {
         LUM_MMS_TACLEntry entry = {};
         entry.hUID = huid;
         entries.push_back(entry);
       }
       return hr(s.setACL(int(entries.size()), entries.empty() ? nullptr : entries.data()));
     }},
    {"getSupportedFileTypes",
     [](NEB_PSS_IService &s, std::istringstream &) {
       // Two levels of memory come back: each string goes through taken inside the loop, and the
       // array of pointers is freed afterwards. The other order would read the pointers from freed
       // memory.
       int count = 0;
       LPWSTR *types = nullptr;
       HRESULT result = s.getSupportedFileTypes(&count, &types);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; types != nullptr && i < count; ++i)
         text += " " + taken(types[i]);
       CoTaskMemFree(types);
       return text;
     }},
};

// The name "pss" selects these commands; the runner gets create and release as functions since
// those two are not in kMethods.
bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("pss", command, in, s_service, kMethods, create, release);
}

// Registers run and release as a side effect of constructing s_join at start-up. It has to stay
// below kMethods, because objects in one source file are initialised in order of definition.
struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
