// The sticky-note service in the device host, created through COM as a client creates it (the
// membership service's library is registered too: the service creates it):
//   ims create                 "ims create <hresult>"
//   ims release                "ims release"
//   ims isMessageInQueue       "ims isMessageInQueue <hresult> <0|1>"
//   ims getNextMessage         "ims getNextMessage <hresult> more=<0|1> <note>"
//   ims peekNextMessage        "ims peekNextMessage <hresult> <note>"
//   ims next                   the oldest queued note, taken: "ims next <hresult> <note>"
//   ims sendInstantMsg <huid,...> <picture|-> <thumbnail|-> <text>
//                              "ims sendInstantMsg <hresult>"
//   ims userCanViewEnhancedMsgs <huid>
//                              "ims userCanViewEnhancedMsgs <hresult> <0|1>"
// A note is "sender=<huid> auth=<0|1> image=<path> thumbnail=<path> text=<text>" (paths empty
// when none). Event: "ims event arrived".
#include "DeviceHostCommands.h"
#include "ServiceLibrary.h"

#include "LUM_IMS_IService.h"

#include <functional>
#include <map>

namespace {
using devicehost::hr;
using devicehost::say;
using devicehost::utf8;

class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_IMS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_IMS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onInstantMsgArrived() override {
    say("ims event arrived");
    return S_OK;
  }
};

CComPtr<LUM_IMS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

HRESULT create() {
  return devicehost::createAdvised<Sink, _LUM_IMS_IServiceEvents>({"LUM_MMS", "LUM_IMS"}, CLSID_LUM_IMS_CService, IID_LUM_IMS_IService, IID__LUM_IMS_IServiceEvents, s_service, s_point,
                                                     s_cookie);
}

void release() {
  devicehost::unadvise(s_point, s_cookie);
  s_service.Release();
}

std::string note(const LUM_IMS_TMessage &message, unsigned int sender) {
  std::string text = "sender=" + std::to_string(sender) + " auth=" + std::to_string(int(message.bSenderAuthenticated)) +
                     " image=" + utf8(message.pwszImage) + " thumbnail=" + utf8(message.pwszThumbnail) +
                     " text=" + utf8(message.pwszText);
  CoTaskMemFree(message.pwszText);
  CoTaskMemFree(message.pwszImage);
  CoTaskMemFree(message.pwszThumbnail);
  return text;
}

std::string take(LUM_IMS_IService &s, bool showMore) {
  LUM_IMS_TMessage message = {};
  unsigned int sender = 0;
  char more = 0;
  HRESULT result = s.getNextMessage(&message, &sender, &more);
  if (result != S_OK)
    return hr(result);
  return hr(result) + (showMore ? " more=" + std::to_string(int(more)) : std::string()) + " " + note(message, sender);
}

typedef std::function<std::string(LUM_IMS_IService &, std::istringstream &)> Method;

const std::map<std::string, Method> kMethods = {
    {"isMessageInQueue",
     [](LUM_IMS_IService &s, std::istringstream &) {
       char queued = 0;
       HRESULT result = s.isMessageInQueue(&queued);
       return hr(result) + " " + std::to_string(int(queued));
     }},
    {"getNextMessage", [](LUM_IMS_IService &s, std::istringstream &) { return take(s, true); }},
    {"next", [](LUM_IMS_IService &s, std::istringstream &) { return take(s, false); }},
    {"peekNextMessage",
     [](LUM_IMS_IService &s, std::istringstream &) {
       LUM_IMS_TMessage message = {};
       unsigned int sender = 0;
       HRESULT result = s.peekNextMessage(&message, &sender);
       return result != S_OK ? hr(result) : hr(result) + " " + note(message, sender);
     }},
    {"sendInstantMsg",
     [](LUM_IMS_IService &s, std::istringstream &in) {
       std::string users, picture, thumbnail;
       in >> users >> picture >> thumbnail;
       std::vector<unsigned int> peers = devicehost::handles(users);
       std::u16string text = com::widen(devicehost::restOf(in));
       std::u16string widePicture = com::widen(picture == "-" ? "" : picture);
       std::u16string wideThumbnail = com::widen(thumbnail == "-" ? "" : thumbnail);
       return hr(s.sendInstantMsg(short(peers.size()), peers.data(), text.data(), widePicture.data(),
                                  wideThumbnail.data()));
     }},
    {"userCanViewEnhancedMsgs",
     [](LUM_IMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       char enhanced = 0;
       HRESULT result = s.userCanViewEnhancedMsgs(huid, &enhanced);
       return hr(result) + " " + std::to_string(int(enhanced));
     }},
};

bool run(const std::string &command, std::istringstream &in) {
  return devicehost::runServiceCommand("ims", command, in, s_service, kMethods, create, release);
}

struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
