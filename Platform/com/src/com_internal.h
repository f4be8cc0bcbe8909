// Between the run time's parts: registry look-ups of a class and local-server creation.
#pragma once

#include "com_runtime.h"

#include <optional>
#include <string>

namespace com::detail {

// A string value under HKEY_CLASSES_ROOT (empty value name: the key's default value).
std::optional<std::string> classesRootString(const std::string &subkey, const char *valueName = "");
// "CLSID\{...}" for a class id.
std::string classKey(REFCLSID clsid);
// Creates the object of a registered local server through its proxy.
HRESULT createLocalServerObject(REFCLSID clsid, REFIID riid, void **ppv);

} // namespace com::detail
