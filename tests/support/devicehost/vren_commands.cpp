// The middleware's COM facade in the device host, created through COM as a client creates it:
//   vren create | vren release
//   vren getTTL                  "vren getTTL <hresult> <ttl>"
//   vren setTTL <ttl>            "vren setTTL <hresult>"
//   vren getIPAddressList        "vren getIPAddressList <hresult> <count> <address>..."
//   vren getIPAddress            "vren getIPAddress <hresult> <address>"
//   vren addRemotePeersFromList  "vren addRemotePeersFromList <hresult>"
//   vren getTCPListenInfo        "vren getTCPListenInfo <hresult> listening=<0|1> requested=<port>
//                                 max=<port> resulting=<port>"
//   vren processCardEvent <n>    "vren processCardEvent <hresult>"
//   vren IsInstantNetworkSupported | IsInstantNetworkSupportEnabled
//                                "vren <method> <hresult> <value>"
//   vren switchIntoNetworkByName <name> | checkInternetAvailability | isIpsecActive
//                                "vren <method> <hresult>"
// Events, one line each: "vren event cardctrl <status>", "vren event card <event>",
// "vren event internet <0|1>".
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "NEB_VREN_IVREN.h"

#include <functional>
#include <map>

namespace {
using devicehost::hr;
using devicehost::say;

// Prints the facade's events as they arrive, each handler answering S_OK. References to it are
// counted with interlocked operations, so they may come from several threads.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_VREN_IVRENEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_VREN_IVRENEvents)
  END_COM_MAP()
  STDMETHODIMP onCardCtrlStatus(NEB_VREN_ECardCtrlStatus eStatus) override {
    say("vren event cardctrl " + std::to_string(int(eStatus)));
    return S_OK;
  }
  STDMETHODIMP onCardEvent(NEB_VREN_ECardEvent eEvent) override {
    say("vren event card " + std::to_string(int(eEvent)));
    return S_OK;
  }
  // Any non-zero char counts as available and prints 1, so the line carries only 0 or 1.
  STDMETHODIMP onInternetAvailability(char available) override {
    say("vren event internet " + std::to_string(available != 0 ? 1 : 0));
    return S_OK;
  }
};

// The facade and its event connection. They are set together by create and given up together by
// release; s_cookie is what s_point needs to end the connection.
CComPtr<NEB_VREN_IVREN> s_facade;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

// A single library is listed here, and the events are connected during creation, so they are
// printed from then on.
HRESULT create() {
  return devicehost::createAdvised<Sink, _NEB_VREN_IVRENEvents>({"NEB_VREN"}, CLSID_NEB_VREN_CVREN, IID_NEB_VREN_IVREN, IID__NEB_VREN_IVRENEvents, s_facade, s_point,
                                                     s_cookie);
}

// Ends the event connection before letting go of the facade, the reverse of the order in which
// they were set up.
void release() {
  devicehost::unadvise(s_point, s_cookie);
  s_facade.Release();
}

// An entry reads its own arguments from the stream and returns the text that starts with the
// HRESULT.
typedef std::function<std::string(NEB_VREN_IVREN &, std::istringstream &)> Method;

// Outputs get a starting value in each entry and are printed whatever the HRESULT, so a failed
// call still gives a line of the usual form.
const std::map<std::string, Method> kMethods = {
    {"getTTL",
     [](NEB_VREN_IVREN &f, std::istringstream &) {
       int ttl = 0;
       HRESULT result = f.getTTL(&ttl);
       return hr(result) + " " + std::to_string(ttl);
     }},
    {"setTTL",
     [](NEB_VREN_IVREN &f, std::istringstream &in) {
       // Stays 0 if the argument is missing, and the call is made all the same.
       int ttl = 0;
       in >> ttl;
       return hr(f.setTTL(ttl));
     }},
    {"getIPAddressList",
     [](NEB_VREN_IVREN &f, std::istringstream &) {
       // The caller owns the returned array, which is freed after its addresses have been copied
       // into the line. With a null array the count is still printed, followed by no addresses.
       int count = 0;
       NEB_VREN_IPAddressInfo *entries = nullptr;
       HRESULT result = f.getIPAddressList(&count, &entries);
       std::string line = hr(result) + " " + std::to_string(count);
       for (int i = 0; entries != nullptr && i < count; ++i)
         line += " " + devicehost::utf8(entries[i].wszIPAddress);
       CoTaskMemFree(entries);
       return line;
     }},
    {"getIPAddress",
     [](NEB_VREN_IVREN &f, std::istringstream &) {
       // The facade writes into this buffer, so there is nothing to free. The zeros make it an
       // empty string if the call writes nothing. A full dotted IPv4 address needs 15 characters
       // and a terminator, 16 of the 20.
       WCHAR address[20] = {};
       HRESULT result = f.getIPAddress(address);
       return hr(result) + " " + devicehost::utf8(address);
     }},
    {"addRemotePeersFromList", [](NEB_VREN_IVREN &f, std::istringstream &) { return hr(f.addRemotePeersFromList()); }},
    {"getTCPListenInfo",
     [](NEB_VREN_IVREN &f, std::istringstream &) {
       // Four separate outputs, labelled in the answer; highest is the one printed as "max". The
       // int cast makes the char show as a number.
       char listening = 0;
       int requested = 0, highest = 0, resulting = 0;
       HRESULT result = f.getTCPListenInfo(&listening, &requested, &highest, &resulting);
       return hr(result) + " listening=" + std::to_string(int(listening)) + " requested=" + std::to_string(requested) +
              " max=" + std::to_string(highest) + " resulting=" + std::to_string(resulting);
     }},
    {"processCardEvent",
     [](NEB_VREN_IVREN &f, std::istringstream &in) {
       // The cast has no range check, so numbers outside the enum can be sent to see how the
       // facade answers.
       int event = 0;
       in >> event;
       return hr(f.processCardEvent(static_cast<NEB_VREN_ECardEvent>(event)));
     }},
    {"IsInstantNetworkSupported",
     [](NEB_VREN_IVREN &f, std::istringstream &) {
       // Starts at -1 so that an output the call did not touch can be told from a real 0 or 1.
       int value = -1;
       HRESULT result = f.IsInstantNetworkSupported(&value);
       return hr(result) + " " + std::to_string(value);
     }},
    {"IsInstantNetworkSupportEnabled",
     [](NEB_VREN_IVREN &f, std::istringstream &) {
       // The same -1 marker as above: "-1" in the answer means the call set no value.
       int value = -1;
       HRESULT result = f.IsInstantNetworkSupportEnabled(&value);
       return hr(result) + " " + std::to_string(value);
     }},
    {"switchIntoNetworkByName",
     [](NEB_VREN_IVREN &f, std::istringstream &in) {
       // The rest of the line is taken, so a network name may contain spaces. The local string
       // keeps the characters alive during the call.
       std::u16string name = com::widen(devicehost::restOf(in));
       return hr(f.switchIntoNetworkByName(name.data()));
     }},
    {"checkInternetAvailability", [](NEB_VREN_IVREN &f, std::istringstream &) { return hr(f.checkInternetAvailability()); }},
    {"isIpsecActive",
     [](NEB_VREN_IVREN &f, std::istringstream &) {
       // The call needs somewhere to write the flag, but the answer consists of the HRESULT alone.
       char active = 0;
       return hr(f.isIpsecActive(&active));
     }},
};

// Passes the facade to the shared runner in the place where a service goes; the lookup uses the
// exact method names, including the two that begin with a capital.
bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("vren", command, in, s_facade, kMethods, create, release);
}

// s_join's constructor adds run and release to the host's tables before main's commands are read.
// It stands last so that the pointers and kMethods are already initialised.
struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
