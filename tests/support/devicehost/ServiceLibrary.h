// What the command tables of service libraries share: the library of this width beside the
// host, registered into the device's own hive (MARVANE_HOME) so that COM creates it as a client
// would, and the formatting of answers.
#pragma once

#include "DeviceHostCommands.h"

#include "atlcom.h"
#include "com_runtime.h"

#include <dlfcn.h>

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace devicehost {

inline std::string hr(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", unsigned(result));
  return text;
}

inline std::string utf8(const WCHAR *text) { return text != nullptr ? com::narrow(text) : std::string(); }

// The rest of the line after blanks: texts may hold blanks.
inline std::string restOf(std::istringstream &in) {
  std::string text;
  std::getline(in >> std::ws, text);
  return text;
}

// "1,2,3" as handles; "-" is none.
inline std::vector<unsigned int> handles(const std::string &list) {
  std::vector<unsigned int> found;
  std::istringstream in(list == "-" ? "" : list);
  std::string each;
  while (std::getline(in, each, ','))
    if (!each.empty())
      found.push_back(unsigned(std::stoul(each)));
  return found;
}

// `base` is the library name without the width suffix and extension ("LUM_MMS").
inline HRESULT registerServiceLibrary(const std::string &base) {
  static bool initialised = false;
  if (!initialised) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    initialised = true;
  }
  Dl_info self{};
  dladdr(reinterpret_cast<void *>(&registerServiceLibrary), &self);
  std::string folder = self.dli_fname != nullptr ? self.dli_fname : "";
  folder = folder.substr(0, folder.rfind('/') + 1);
#ifdef UNICODE
  std::string path = folder + base + "_CE.so";
#else
  std::string path = folder + base + ".so";
#endif
  void *library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr)
    return CO_E_DLLNOTFOUND;
  auto registerServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(library, "DllRegisterServer"));
  HRESULT result = registerServer != nullptr ? registerServer() : CO_E_ERRORINDLL;
  dlclose(library);
  return result;
}

// Registers `libraries` in order, creates the service and advises a new `Sink` on its events,
// as a client would.
template <class Sink, class Events, class Service>
HRESULT createAdvised(std::initializer_list<const char *> libraries, REFCLSID clsid, REFIID iid, REFIID eventsIid,
                      CComPtr<Service> &service, CComPtr<IConnectionPoint> &point, DWORD &cookie) {
  HRESULT result = S_OK;
  for (const char *library : libraries)
    if (SUCCEEDED(result))
      result = registerServiceLibrary(library);
  if (SUCCEEDED(result))
    result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void **>(&service));
  if (FAILED(result))
    return result;
  CComQIPtr<IConnectionPointContainer> container(service.p);
  container->FindConnectionPoint(eventsIid, &point);
  CComObject<Sink> *sink = nullptr;
  CComObject<Sink>::CreateInstance(&sink);
  CComPtr<IUnknown> keep(static_cast<Events *>(sink));
  return point->Advise(keep, &cookie);
}

inline void unadvise(CComPtr<IConnectionPoint> &point, DWORD &cookie) {
  if (point && cookie != 0)
    point->Unadvise(cookie);
  cookie = 0;
  point.Release();
}

// A text the service allocated for the caller, read and freed.
inline std::string taken(LPWSTR text) {
  std::string value = utf8(text);
  CoTaskMemFree(text);
  return value;
}

// The rows every service table answers: "<name> create", "<name> release", then each method of
// `methods` on the created service ("notcreated" before create, "unknown" for no such method).
template <class Service, class Methods>
bool runServiceCommand(const std::string &name, const std::string &command, std::istringstream &in,
                       CComPtr<Service> &service, const Methods &methods, HRESULT (*create)(),
                       void (*release)()) {
  if (command != name)
    return false;
  std::string method;
  in >> method;
  if (method == "create") {
    say(name + " create " + hr(service ? S_OK : create()));
  } else if (method == "release") {
    release();
    say(name + " release");
  } else if (!service) {
    say(name + " " + method + " notcreated");
  } else {
    auto found = methods.find(method);
    say(name + " " + method + " " + (found == methods.end() ? std::string("unknown") : found->second(*service, in)));
  }
  return true;
}

} // namespace devicehost
