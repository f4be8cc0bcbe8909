// The whiteboard relay in the device host (desktop build only), created through COM as a
// client creates it (the membership and chat libraries are registered too: the relay creates
// the chat service, which creates the membership service):
//   wbs create | wbs release   "wbs create <hresult>", "wbs release" (release shuts the relay
//                              down first, as a client does before its last release)
//   wbs sendAction <h> <page> <action> <hex data|->
//   wbs clearPage <h> <page>          wbs removePage <h> <page>
//   wbs createPage <h>                "... <hresult> <page>"
//   wbs shutdown
// Methods without outputs answer "wbs <method> <hresult>". Events, one line each:
//   "wbs event <h> <type> <user> <page> <action> <bytes> <hex data|->".
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "NEB_WBS_IService.h"

#include <functional>
#include <map>

namespace {
using devicehost::hr;
using devicehost::say;

std::string n(unsigned int value) { return std::to_string(value); }

std::string hex(const unsigned char *bytes, unsigned int count) {
  static const char digits[] = "0123456789abcdef";
  if (bytes == nullptr || count == 0)
    return "-";
  std::string text;
  text.reserve(size_t(count) * 2);
  for (unsigned int i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// "-" is no data; a text that is not hex gives none either.
std::vector<unsigned char> unhex(const std::string &text) {
  std::vector<unsigned char> bytes;
  if (text == "-" || text.size() % 2 != 0)
    return bytes;
  for (size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_WBS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_WBS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onWBSEvent(NEB_WBS_TEvent *event) override {
    say("wbs event " + n(event->hChatSession) + " " + n(unsigned(event->eType)) + " " + n(event->hUser) + " " +
        n(event->hPage) + " " + n(event->hAction) + " " + n(event->uActionDataBytes) + " " +
        hex(event->pActionData, event->uActionDataBytes));
    return S_OK;
  }
};

CComPtr<NEB_WBS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

HRESULT create() {
  return devicehost::createAdvised<Sink, _NEB_WBS_IServiceEvents>({"LUM_MMS", "LUM_CHS", "NEB_WBS"}, CLSID_NEB_WBS_CService, IID_NEB_WBS_IService, IID__NEB_WBS_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

void release() {
  devicehost::unadvise(s_point, s_cookie);
  if (s_service)
    s_service->shutdown();
  s_service.Release();
}

unsigned int number(std::istringstream &in) {
  unsigned int value = 0;
  in >> value;
  return value;
}

typedef std::function<std::string(NEB_WBS_IService &, std::istringstream &)> Method;

Method pageMethod(HRESULT (NEB_WBS_IService::*method)(unsigned int, unsigned int)) {
  return [method](NEB_WBS_IService &s, std::istringstream &in) {
    unsigned int h = number(in), page = number(in);
    return hr((s.*method)(h, page));
  };
}

const std::map<std::string, Method> kMethods = {
    {"sendAction",
     [](NEB_WBS_IService &s, std::istringstream &in) {
       unsigned int h = number(in), page = number(in), action = number(in);
       std::string data;
       in >> data;
       std::vector<unsigned char> bytes = unhex(data);
       return hr(s.sendAction(h, page, action, unsigned(bytes.size()), bytes.empty() ? nullptr : bytes.data()));
     }},
    {"clearPage", pageMethod(&NEB_WBS_IService::clearPage)},
    {"removePage", pageMethod(&NEB_WBS_IService::removePage)},
    {"createPage",
     [](NEB_WBS_IService &s, std::istringstream &in) {
       unsigned int page = 0;
       HRESULT result = s.createPage(number(in), &page);
       return hr(result) + " " + n(page);
     }},
    {"shutdown", [](NEB_WBS_IService &s, std::istringstream &) { return hr(s.shutdown()); }},
};

bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("wbs", command, in, s_service, kMethods, create, release);
}

struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
