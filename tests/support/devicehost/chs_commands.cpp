// The chat service in the device host, created through COM as a client creates it (the
// membership service's library is registered too: the service creates it):
//   chs create | chs release   "chs create <hresult>", "chs release"
//   chs createNewSession <huid,...|-> <subject>        "... <hresult> <handle>"
//   chs respondToInvitation <h> <0 accept|1 deny|2 time-out>
//   chs addUsersToSession <h> <huid,...>
//   chs sendMessage <h> <text>        chs sendStatusMsg <h> <text>
//   chs sendImage <h> <path> <caption>
//   chs setChatInviteTimeout <s>      chs getChatInviteTimeout            "... <hresult> <s>"
//   chs exitSession <h>               chs setPresence <h> <0 typing|1 idle>
//   chs setNonImagePostfix <text>
//   chs getSessionImages <h>          "... <hresult> <n> <path>..."
//   chs getUserList <h>               "... <hresult> <n> <huid>:<pending>..."
//   chs addTool <h> <id>              chs changeSubject <h> <subject>
//   chs getSessionHandle <id>         "... <hresult> <handle>"
//   chs getSessionId <h>              "... <hresult> <id>"
//   chs getSessionDir <h>             "... <hresult> <folder>"
// Methods without outputs answer "chs <method> <hresult>". Events, one line each:
//   "chs event invitation <h> <sender> <time-out> <multi> <subject>",
//   "chs event status <h> <user> <status>", "chs event message <h> <user> <text>",
//   "chs event statusmsg <h> <user> <text>", "chs event image <h> <user> file=<path> caption=<caption>",
//   "chs event tool <h> <peer> <id>", "chs event subject <h> <user> <subject>".
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "LUM_CHS_IService.h"

#include <functional>
#include <map>

namespace {
using devicehost::hr;
using devicehost::restOf;
using devicehost::say;
using devicehost::taken;
using devicehost::utf8;

std::string n(unsigned int value) { return std::to_string(value); }

class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_CHS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_CHS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onChatInvitation(unsigned int h, unsigned int sender, LPWSTR subject, unsigned int timeout,
                                char multi) override {
    say("chs event invitation " + n(h) + " " + n(sender) + " " + n(timeout) + " " + n(unsigned(multi)) + " " +
        utf8(subject));
    return S_OK;
  }
  STDMETHODIMP onChatUserStatus(unsigned int h, unsigned int user, LUM_CHS_EChatUserStatuses status) override {
    say("chs event status " + n(h) + " " + n(user) + " " + n(unsigned(status)));
    return S_OK;
  }
  STDMETHODIMP onMessageArrived(unsigned int h, unsigned int user, LPWSTR text) override {
    say("chs event message " + n(h) + " " + n(user) + " " + utf8(text));
    return S_OK;
  }
  STDMETHODIMP onStatusMsgArrived(unsigned int h, unsigned int user, LPWSTR text) override {
    say("chs event statusmsg " + n(h) + " " + n(user) + " " + utf8(text));
    return S_OK;
  }
  STDMETHODIMP onImageArrived(unsigned int h, unsigned int user, LPWSTR file, LPWSTR caption) override {
    say("chs event image " + n(h) + " " + n(user) + " file=" + utf8(file) + " caption=" + utf8(caption));
    return S_OK;
  }
  STDMETHODIMP onToolAdded(unsigned int h, unsigned int peer, _LUM_CHS_EToolIds tool) override {
    say("chs event tool " + n(h) + " " + n(peer) + " " + n(unsigned(tool)));
    return S_OK;
  }
  STDMETHODIMP onSubjectUpdate(unsigned int h, unsigned int user, LPWSTR subject) override {
    say("chs event subject " + n(h) + " " + n(user) + " " + utf8(subject));
    return S_OK;
  }
};

CComPtr<LUM_CHS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

HRESULT create() {
  return devicehost::createAdvised<Sink, _LUM_CHS_IServiceEvents>({"LUM_MMS", "LUM_CHS"}, CLSID_LUM_CHS_CService, IID_LUM_CHS_IService, IID__LUM_CHS_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

void release() {
  devicehost::unadvise(s_point, s_cookie);
  s_service.Release();
}

unsigned int handleArg(std::istringstream &in) {
  unsigned int h = 0;
  in >> h;
  return h;
}

typedef std::function<std::string(LUM_CHS_IService &, std::istringstream &)> Method;

// A method of one session handle and one text.
Method textMethod(HRESULT (LUM_CHS_IService::*method)(unsigned int, LPWSTR)) {
  return [method](LUM_CHS_IService &s, std::istringstream &in) {
    unsigned int h = handleArg(in);
    std::u16string text = com::widen(restOf(in));
    return hr((s.*method)(h, text.data()));
  };
}

const std::map<std::string, Method> kMethods = {
    {"createNewSession",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       std::string users;
       in >> users;
       std::vector<unsigned int> peers = devicehost::handles(users);
       std::u16string subject = com::widen(restOf(in));
       unsigned int h = 0;
       HRESULT result = s.createNewSession(short(peers.size()), peers.data(), subject.data(), &h);
       return hr(result) + " " + n(h);
     }},
    {"respondToInvitation",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       unsigned int h = handleArg(in), response = 0;
       in >> response;
       return hr(s.respondToInvitation(h, LUM_CHS_EChatResponses(response)));
     }},
    {"addUsersToSession",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       unsigned int h = handleArg(in);
       std::string users;
       in >> users;
       std::vector<unsigned int> peers = devicehost::handles(users);
       return hr(s.addUsersToSession(h, short(peers.size()), peers.data()));
     }},
    {"sendMessage", textMethod(&LUM_CHS_IService::sendMessage)},
    {"sendStatusMsg", textMethod(&LUM_CHS_IService::sendStatusMsg)},
    {"changeSubject", textMethod(&LUM_CHS_IService::changeSubject)},
    {"sendImage",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       unsigned int h = handleArg(in);
       std::string path;
       in >> path;
       std::u16string widePath = com::widen(path), caption = com::widen(restOf(in));
       return hr(s.sendImage(h, widePath.data(), caption.data()));
     }},
    {"setChatInviteTimeout",
     [](LUM_CHS_IService &s, std::istringstream &in) { return hr(s.setChatInviteTimeout(handleArg(in))); }},
    {"getChatInviteTimeout",
     [](LUM_CHS_IService &s, std::istringstream &) {
       unsigned int seconds = 0;
       HRESULT result = s.getChatInviteTimeout(&seconds);
       return hr(result) + " " + n(seconds);
     }},
    {"exitSession", [](LUM_CHS_IService &s, std::istringstream &in) { return hr(s.exitSession(handleArg(in))); }},
    {"setPresence",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       unsigned int h = handleArg(in), presence = 0;
       in >> presence;
       return hr(s.setPresence(h, LUM_CHS_EChatPresence(presence)));
     }},
    {"setNonImagePostfix",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       std::u16string text = com::widen(restOf(in));
       return hr(s.setNonImagePostfix(text.data()));
     }},
    {"getSessionImages",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       int count = 0;
       LPWSTR *files = nullptr;
       HRESULT result = s.getSessionImages(handleArg(in), &count, &files);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; files != nullptr && i < count; ++i)
         text += " " + taken(files[i]);
       CoTaskMemFree(files);
       return text;
     }},
    {"getUserList",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       int count = 0;
       LUM_CHS_TPublicUserInfo *infos = nullptr;
       HRESULT result = s.getUserList(handleArg(in), &count, &infos);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; infos != nullptr && i < count; ++i)
         text += " " + n(infos[i].hUser) + ":" + n(unsigned(infos[i].bPending));
       CoTaskMemFree(infos);
       return text;
     }},
    {"addTool",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       unsigned int h = handleArg(in), tool = 0;
       in >> tool;
       return hr(s.addTool(h, _LUM_CHS_EToolIds(tool)));
     }},
    {"getSessionHandle",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       std::u16string id = com::widen(restOf(in));
       unsigned int h = 0;
       HRESULT result = s.getSessionHandle(id.data(), &h);
       return hr(result) + " " + n(h);
     }},
    {"getSessionId",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       LPWSTR id = nullptr;
       HRESULT result = s.getSessionId(handleArg(in), &id);
       return hr(result) + " " + taken(id);
     }},
    {"getSessionDir",
     [](LUM_CHS_IService &s, std::istringstream &in) {
       LPWSTR dir = nullptr;
       HRESULT result = s.getSessionDir(handleArg(in), &dir);
       return hr(result) + " " + taken(dir);
     }},
};

bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("chs", command, in, s_service, kMethods, create, release);
}

struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
