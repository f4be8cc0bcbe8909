// The membership service in the device host. The service library beside the host is
// registered into the device's own hive and created through COM, as a client creates it:
//   mms create                 "mms create <hresult>"
//   mms release                "mms release"
//   mms <method> <args>        "mms <method> <hresult> <outs>" for the methods of the table
// Events: "mms event update <huid> <initial> status=<s> real=<s> device=<t> security=<s>
// ip=<ip> name=<friendly name>", "mms event error <code>", "mms event detailed <type> <code>",
// "mms event attribute <huid> <service> <attribute> <value>", "mms event network <name>",
// "mms event authrequest <huid> <handle> <timeout>", "mms event authstatus <huid> <handle>
// <initiator> <status>".
// Other issues add their methods to kMethods.
#include "DeviceHostCommands.h"

#include "LUM_MMS_IService.h"

#include "atlcom.h"
#include "com_runtime.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <string>

CComModule _Module;

namespace {
using devicehost::say;

std::string hr(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", unsigned(result));
  return text;
}

std::string utf8(const WCHAR *text) { return text != nullptr ? com::narrow(text) : std::string(); }

class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_MMS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_MMS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onRemoteUserUpdate(LUM_MMS_TUserInfo *info, char initial) override {
    say("mms event update " + std::to_string(info->nId) + " " + (initial ? "1" : "0") +
        " status=" + std::to_string(info->eStatus) + " real=" + std::to_string(info->eRealStatus) +
        " device=" + std::to_string(info->eDeviceType) + " security=" + std::to_string(info->eSecurityStatus) +
        " ip=" + utf8(info->wszIPAddress) + " name=" + utf8(info->wszFriendlyName));
    return S_OK;
  }
  STDMETHODIMP onUserAttributeUpdate(unsigned int huid, LPWSTR service, LPWSTR attribute, LPWSTR value) override {
    say("mms event attribute " + std::to_string(huid) + " " + utf8(service) + " " + utf8(attribute) + " " + utf8(value));
    return S_OK;
  }
  STDMETHODIMP onError(LUM_MMS_EErrorCode code) override {
    say("mms event error " + std::to_string(code));
    return S_OK;
  }
  STDMETHODIMP onAuthenticationRequest(unsigned int huid, unsigned int handle, int timeout) override {
    say("mms event authrequest " + std::to_string(huid) + " " + std::to_string(handle) + " " + std::to_string(timeout));
    return S_OK;
  }
  STDMETHODIMP onAuthenticationStatus(unsigned int huid, unsigned int handle, char initiator,
                                      LUM_MMS_EAuthStatuses status) override {
    say("mms event authstatus " + std::to_string(huid) + " " + std::to_string(handle) + " " +
        (initiator ? "1" : "0") + " " + std::to_string(status));
    return S_OK;
  }
  STDMETHODIMP onNetworkInvitation(unsigned int, unsigned int, LPWSTR, int) override { return S_OK; }
  STDMETHODIMP onNetworkInvitationStatus(unsigned int, unsigned int, char, LUM_MMS_ENetworkStatuses) override {
    return S_OK;
  }
  STDMETHODIMP onNetworkChanged(LPWSTR network) override {
    say("mms event network " + utf8(network));
    return S_OK;
  }
  STDMETHODIMP onDetailedError(LUM_MMS_EErrorType type, unsigned long code, int, LPWSTR *) override {
    say("mms event detailed " + std::to_string(type) + " " + std::to_string(code));
    return S_OK;
  }
};

CComPtr<LUM_MMS_IService> s_service;
CComPtr<IConnectionPoint> s_point;
DWORD s_cookie = 0;

// The library beside the host, registered into this device's hive (MARVANE_HOME).
HRESULT registerLibrary() {
  Dl_info self{};
  dladdr(reinterpret_cast<void *>(&registerLibrary), &self);
  std::string folder = self.dli_fname != nullptr ? self.dli_fname : "";
  folder = folder.substr(0, folder.rfind('/') + 1);
#ifdef UNICODE
  std::string path = folder + "LUM_MMS_CE.so";
#else
  std::string path = folder + "LUM_MMS.so";
#endif
  void *library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr)
    return CO_E_DLLNOTFOUND;
  auto registerServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(library, "DllRegisterServer"));
  HRESULT result = registerServer != nullptr ? registerServer() : CO_E_ERRORINDLL;
  dlclose(library);
  return result;
}

HRESULT create() {
  static bool initialised = false;
  if (!initialised) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    initialised = true;
  }
  HRESULT result = registerLibrary();
  if (FAILED(result))
    return result;
  result = CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                            reinterpret_cast<void **>(&s_service));
  if (FAILED(result))
    return result;
  CComQIPtr<IConnectionPointContainer> container(s_service.p);
  container->FindConnectionPoint(IID__LUM_MMS_IServiceEvents, &s_point);
  CComObject<Sink> *sink = nullptr;
  CComObject<Sink>::CreateInstance(&sink);
  CComPtr<IUnknown> keep(static_cast<_LUM_MMS_IServiceEvents *>(sink));
  return s_point->Advise(keep, &s_cookie);
}

void release() {
  if (s_point && s_cookie != 0)
    s_point->Unadvise(s_cookie);
  s_cookie = 0;
  s_point.Release();
  s_service.Release();
}

std::string restOf(std::istringstream &in) {
  std::string text;
  std::getline(in >> std::ws, text);
  return text;
}

std::string record(const LUM_MMS_TUserInfo &info) {
  return "status=" + std::to_string(info.eStatus) + " real=" + std::to_string(info.eRealStatus) +
         " device=" + std::to_string(info.eDeviceType) + " ip=" + utf8(info.wszIPAddress) +
         " name=" + utf8(info.wszFriendlyName);
}

typedef std::function<std::string(LUM_MMS_IService &, std::istringstream &)> Method;

// Each method answers "<hresult> <outs>".
const std::map<std::string, Method> kMethods = {
    {"activate", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.activate()); }},
    {"deactivate", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.deactivate()); }},
    {"reactivate", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.reactivate()); }},
    {"refresh", [](LUM_MMS_IService &s, std::istringstream &) { return hr(s.refresh()); }},
    {"getUserInfo",
     [](LUM_MMS_IService &s, std::istringstream &) {
       LUM_MMS_TUserInfo info{};
       HRESULT result = s.getUserInfo(&info);
       return hr(result) + " " + record(info);
     }},
    {"getRemoteUserInfo",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       LUM_MMS_TUserInfo info{};
       HRESULT result = s.getRemoteUserInfo(huid, &info);
       return hr(result) + " " + record(info);
     }},
    {"setUserFriendlyName",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::u16string name = com::widen(restOf(in));
       return hr(s.setUserFriendlyName(name.data()));
     }},
    {"setUserDND",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int on = 0;
       in >> on;
       return hr(s.setUserDND(char(on)));
     }},
    {"setUserAway",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int on = 0;
       in >> on;
       return hr(s.setUserAway(char(on)));
     }},
    {"setPublicStatus",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       int status = 0;
       in >> status;
       return hr(s.setPublicStatus(LUM_MMS_EPublicStatus(status)));
     }},
    {"getOnlineUsers",
     [](LUM_MMS_IService &s, std::istringstream &) {
       int count = 0;
       unsigned int *handles = nullptr;
       HRESULT result = s.getOnlineUsers(&count, &handles);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; i < count; ++i)
         text += " " + std::to_string(handles[i]);
       CoTaskMemFree(handles);
       return text;
     }},
    {"listUserInfo",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       in >> huid;
       LPWSTR text = nullptr;
       HRESULT result = s.listUserInfo(huid, &text);
       std::string listing = utf8(text);
       CoTaskMemFree(text);
       for (char &ch : listing)
         if (ch == '\r' || ch == '\n' || ch == '\t')
           ch = ' ';
       return hr(result) + " " + listing;
     }},
    // Attributes, networks and authentication: texts are single words.
    {"setUserAttribute",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::string service, attribute, value;
       in >> service >> attribute >> value;
       std::u16string a = com::widen(service), b = com::widen(attribute), c = com::widen(value);
       return hr(s.setUserAttribute(a.data(), b.data(), c.data()));
     }},
    {"getRemoteUserAttribute",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0;
       std::string service, attribute;
       in >> huid >> service >> attribute;
       std::u16string a = com::widen(service), b = com::widen(attribute);
       LPWSTR value = nullptr;
       HRESULT result = s.getRemoteUserAttribute(huid, a.data(), b.data(), &value);
       std::string text = utf8(value);
       CoTaskMemFree(value);
       return hr(result) + " " + text;
     }},
    {"setCurrentNetwork",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::u16string name = com::widen(restOf(in));
       return hr(s.setCurrentNetwork(name.data()));
     }},
    {"startAuthentication",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int huid = 0, handle = 0;
       in >> huid;
       HRESULT result = s.startAuthentication(huid, &handle);
       return hr(result) + " " + std::to_string(handle);
     }},
    {"controlAuthentication",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       int code = 0, parameter = 0;
       in >> handle >> code >> parameter;
       return hr(s.controlAuthentication(handle, LUM_MMS_EAuthCodes(code), parameter));
     }},
    {"deriveDynamicFingerprints",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       unsigned int handle = 0;
       in >> handle;
       unsigned char mine[3] = {}, theirs[3] = {};
       HRESULT result = s.deriveDynamicFingerprints(handle, mine, theirs);
       std::string text = hr(result);
       for (unsigned char n : mine)
         text += " " + std::to_string(n);
       for (unsigned char n : theirs)
         text += " " + std::to_string(n);
       return text;
     }},
    {"isValidCertificatePresent",
     [](LUM_MMS_IService &s, std::istringstream &) {
       char present = 0;
       HRESULT result = s.isValidCertificatePresent(&present);
       return hr(result) + " " + std::to_string(int(present));
     }},
    {"generateLocalCertificate",
     [](LUM_MMS_IService &s, std::istringstream &in) {
       std::string user, device;
       int days = 0;
       in >> user >> device >> days;
       std::u16string a = com::widen(user), b = com::widen(device);
       return hr(s.generateLocalCertificate(a.data(), b.data(), days));
     }},
    {"getTrustedCertificateInfos",
     [](LUM_MMS_IService &s, std::istringstream &) {
       int count = 0;
       LUM_MMS_TCertificateInfo *infos = nullptr;
       HRESULT result = s.getTrustedCertificateInfos(&count, &infos);
       std::string text = hr(result) + " " + std::to_string(count);
       for (int i = 0; i < count; ++i)
         text += " " + utf8(infos[i].m_szUserName);
       CoTaskMemFree(infos);
       return text;
     }},
};

bool run(const std::string &command, std::istringstream &in) {
  if (command != "mms")
    return false;
  std::string method;
  in >> method;
  if (method == "create") {
    say("mms create " + hr(s_service ? S_OK : create()));
  } else if (method == "release") {
    release();
    say("mms release");
  } else if (!s_service) {
    say("mms " + method + " notcreated");
  } else {
    auto found = kMethods.find(method);
    say("mms " + method + " " + (found == kMethods.end() ? std::string("unknown") : found->second(*s_service, in)));
  }
  return true;
}

struct Join {
  Join() { devicehost::commandTables().push_back({run, release}); }
} s_join;
} // namespace
