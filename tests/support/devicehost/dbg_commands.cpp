// The debug service in the device host, created through COM as a client creates it (the
// membership service's library is registered too: the service creates it on first need):
//   dbg create | dbg release
//   dbg listMmsUserInfos <huid>, dbg listMmsUsersWithoutInfo <huid>, dbg listOnlineUsers <huid>,
//   dbg dumpConnectionTable <huid>, dbg setTraceMask <huid> <hex mask>,
//   dbg listUserInfo <huid> <huid>   "dbg <method> <hresult>" (4294967295 is this device)
//   dbg traceline <hex bit> <text>   one information line traced under the bit: "dbg traceline ok"
//                                    (after create)
// Event, one line each: "dbg event message <text>", with "\r", "\n" and "\" written as
// "\r", "\n" and "\\".
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "LUM_CError.h"
#include "LUM_CString.h"
#include "NEB_DBG_IService.h"

#include <functional>
#include <map>

namespace {
using devicehost::hr;
using devicehost::say;

std::string escaped(const std::string &text) {
  std::string line;
  for (char c : text) {
    if (c == '\r')
      line += "\\r";
    else if (c == '\n')
      line += "\\n";
    else if (c == '\\')
      line += "\\\\";
    else
      line += c;
  }
  return line;
}

class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_DBG_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_DBG_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onMessage(LPWSTR pMessage) override {
    say("dbg event message " + escaped(devicehost::utf8(pMessage)));
    return S_OK;
  }
};

CComPtr<NEB_DBG_IService> s_service;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

HRESULT create() {
  return devicehost::createAdvised<Sink, _NEB_DBG_IServiceEvents>({"LUM_MMS", "NEB_DBG"}, CLSID_NEB_DBG_CService, IID_NEB_DBG_IService, IID__NEB_DBG_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

void release() {
  devicehost::unadvise(s_point, s_cookie);
  s_service.Release();
}

typedef std::function<std::string(NEB_DBG_IService &, std::istringstream &)> Method;

Method onHandle(HRESULT (NEB_DBG_IService::*method)(unsigned int)) {
  return [method](NEB_DBG_IService &s, std::istringstream &in) {
    unsigned int huid = 0;
    in >> huid;
    return hr((s.*method)(huid));
  };
}

const std::map<std::string, Method> kMethods = {
    {"listMmsUserInfos", onHandle(&NEB_DBG_IService::listMmsUserInfos)},
    {"listMmsUsersWithoutInfo", onHandle(&NEB_DBG_IService::listMmsUsersWithoutInfo)},
    {"listOnlineUsers", onHandle(&NEB_DBG_IService::listOnlineUsers)},
    {"dumpConnectionTable", onHandle(&NEB_DBG_IService::dumpConnectionTable)},
    {"setTraceMask",
     [](NEB_DBG_IService &s, std::istringstream &in) {
       unsigned int huid = 0, mask = 0;
       in >> huid >> std::hex >> mask;
       return hr(s.setTraceMask(huid, mask));
     }},
    {"listUserInfo",
     [](NEB_DBG_IService &s, std::istringstream &in) {
       unsigned int first = 0, second = 0;
       in >> first >> second;
       return hr(s.listUserInfo(first, second));
     }},
    // A line for the service to forward or show, written as any component of the device writes one.
    {"traceline",
     [](NEB_DBG_IService &, std::istringstream &in) {
       unsigned int bit = 0;
       in >> std::hex >> bit;
       std::string text = devicehost::restOf(in);
       LUM_CError::m_pcErrorHandlerGlb->trace(bit, LUM_ETraceDirection_INFO, _T("dbg_commands"), __LINE__,
                                              _T("DeviceHost"), _T("traceline"), LUM_CString(text.c_str()));
       return std::string("ok");
     }},
};

bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("dbg", command, in, s_service, kMethods, create, release);
}

struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
