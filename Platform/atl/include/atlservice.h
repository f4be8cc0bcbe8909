// The frame every service library shares, on top of the ATL stand-in (atlcom.h): the registry
// script of the standard shape with its type library entry, and the free-threaded marshaler
// that each service declares but leaves out (a query for IMarshal then fails and nothing is
// marshalled in-process).
//
// A service class derives from CComObjectRootEx<CComMultiThreadModel> (the object lock),
// CComCoClass, IConnectionPointContainerImpl and one IConnectionPointImpl (its events),
// ISupportErrorInfoImpl (its default interface) and its interface, and declares
//   DECLARE_CLASSFACTORY_SERVICE(Class)                    one object per process
//   DECLARE_SERVICE_REGISTRY("LUM_MMS", "LUM_MMS_CService", CLSID_..., LIBID_...)
//   COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler) in its interface map
// Its FinalConstruct registers it with the middleware, its FinalRelease unregisters it; its
// own failures are returned as comServiceFailure(code) (code | 0x80040000).
#pragma once

#include "atlcom.h"

#include <string>

namespace com {

// The type library entry of a service library: version 1.0, locale 1033, "<module> 1.0 Type
// Library", held in the library itself.
inline std::string typeLibraryScript(const std::string &module, REFGUID libid) {
  std::string key = "TypeLib\\" + guidToString(libid);
  std::string script;
  script += "key \"" + key + "\"\n";
  script += "key \"" + key + "\\1.0\" = \"" + module + " 1.0 Type Library\"\n";
  script += "key \"" + key + "\\1.0\\409\"\n";
  script += "key \"" + key + "\\1.0\\409\\win32\" = \"%MODULE%\"\n";
  return script;
}

inline std::string serviceRegistryScript(const std::string &module, const std::string &className, REFCLSID clsid,
                                         REFGUID libid) {
  return inprocServerScript(module, className, clsid, libid, className + " Class") +
         typeLibraryScript(module, libid);
}

} // namespace com

#define DECLARE_SERVICE_REGISTRY(module, className, clsid, libid)                                            \
  static HRESULT UpdateRegistry(BOOL bRegister) {                                                            \
    static const std::string script = com::serviceRegistryScript(module, className, clsid, libid);           \
    return _Module.UpdateRegistryFromScript(script.c_str(), bRegister);                                      \
  }
