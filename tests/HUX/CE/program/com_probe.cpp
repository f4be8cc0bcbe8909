// A recording stand-in for the handheld's eight service libraries. Installed under their names,
// it registers itself for their class ids as each of them would; when a program asks COM for a
// class object, it writes the class id as a line to the file CE_COM_PROBE_LOG names and hands
// the request to the real service library of the build, so a program over it runs as usual. The
// handheld program's tests read that file to tell whether a copy reached COM at all.
#include "LUM_CHS_IService.h"
#include "LUM_FTS_IService.h"
#include "LUM_IMS_IService.h"
#include "LUM_MMS_IService.h"
#include "NEB_DBG_IService.h"
#include "NEB_PDS_IService.h"
#include "NEB_PSS_IService.h"
#include "NEB_VREN_IVREN.h"
#include "com_register.h"
#include "com_runtime.h"
#include "com_types.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct Service {
  const CLSID *clsid;
  const char *library;
};

const Service kServices[] = {
    {&CLSID_LUM_MMS_CService, "LUM_MMS_CE"}, {&CLSID_NEB_VREN_CVREN, "NEB_VREN_CE"},
    {&CLSID_LUM_FTS_CService, "LUM_FTS_CE"}, {&CLSID_LUM_CHS_CService, "LUM_CHS_CE"},
    {&CLSID_LUM_IMS_CService, "LUM_IMS_CE"}, {&CLSID_NEB_PSS_CService, "NEB_PSS_CE"},
    {&CLSID_NEB_DBG_CService, "NEB_DBG_CE"}, {&CLSID_NEB_PDS_CService, "NEB_PDS_CE"},
};

const Service *serviceOf(REFCLSID clsid) {
  for (const Service &service : kServices)
    if (*service.clsid == clsid) return &service;
  return nullptr;
}

void record(REFCLSID clsid) {
  const char *log = std::getenv("CE_COM_PROBE_LOG");
  if (log == nullptr || *log == 0) return;
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = com::guidToString(clsid) + "\n";
  if (::write(fd, line.data(), line.size()) < 0) {
    // the test then finds the line missing
  }
  ::close(fd);
}

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  record(clsid);
  const Service *service = serviceOf(clsid);
  if (service == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  void *real = dlopen((std::string(SERVICE_LIBRARY_DIR "/") + service->library + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto getClassObject = real != nullptr ? reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(real, "DllGetClassObject")) : nullptr;
  return getClassObject != nullptr ? getClassObject(clsid, riid, ppv) : CO_E_DLLNOTFOUND;
}

// The real libraries stay loaded under it.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return S_FALSE; }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  std::string script;
  for (const Service &service : kServices)
    script += "key \"CLSID\\" + com::guidToString(*service.clsid) + "\\InprocServer32\" = \"%MODULE%\"\n";
  return com::runRegistryScript(script, com::modulePathOf(reinterpret_cast<const void *>(&DllRegisterServer)), true);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return S_OK; }
