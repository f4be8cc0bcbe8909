// Registration of COM servers from a registry script of ours. A script is a list of lines under
// HKEY_CLASSES_ROOT, texts in double quotes, %MODULE% standing for the server's path:
//
//   # a comment
//   key "LUM_MMS.LUM_MMS_CService" = "LUM_MMS_CService Class"
//   key "LUM_MMS.LUM_MMS_CService\CurVer" = "LUM_MMS.LUM_MMS_CService.1"
//   replace "CLSID\{0704EE79-E2C2-43E8-A66D-756408114D11}" = "LUM_MMS_CService Class"
//   key "CLSID\{0704EE79-E2C2-43E8-A66D-756408114D11}\InprocServer32" = "%MODULE%"
//   value "CLSID\{0704EE79-E2C2-43E8-A66D-756408114D11}\InprocServer32" "ThreadingModel" = "Free"
//
// "key" creates the key (and sets its default value when one is given); "replace" first deletes
// the key with everything below it. Unregistration goes back through the lines: a "replace" key
// is removed whole, a "key" key only when nothing else is left below it, so keys shared with
// other servers (such as "CLSID" itself, which no script names) stay.
#pragma once

#include "com_types.h"

#include <string>

namespace com {

// Checks the whole script before it changes anything. S_OK; E_INVALIDARG for a malformed
// script (nothing written); SELFREG_E_CLASS when the registry refuses a write.
HRESULT runRegistryScript(const std::string &script, const std::string &modulePath, bool registering);

// The script of an in-process server class: ProgID "<module>.<className>.1", version-independent
// ProgID "<module>.<className>" with CurVer, CLSID key with ProgID, VersionIndependentProgID,
// InprocServer32 (%MODULE%, ThreadingModel "Free") and TypeLib (when libid is not GUID_NULL).
std::string inprocServerScript(const std::string &module, const std::string &className, REFCLSID clsid,
                               REFGUID libid, const std::string &description);

// Deletes a key of HKEY_CLASSES_ROOT and everything below it. ERROR_SUCCESS (also when absent).
long deleteClassesRootTree(const std::string &subkey);

// The path of the shared library or program that holds `address`.
std::string modulePathOf(const void *address);

} // namespace com
