// A stand-in for the privileged network service, as an in-process server the tests register
// for its class id in a device's own hive. It keeps the device's associations in
// $MARVANE_HOME/pws.associations (one address and key per line) and logs every call to
// $MARVANE_HOME/pws.log; a file $MARVANE_HOME/pws.fail.<method> makes that method fail with the
// policy manager's code 565 as the service reports it.
#include "NEB_PWS_IService.h"
#include "PwsServiceNotImplemented.h"
#include "atlcom.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
// Taken by each interface method for its whole length, because changing the associations means
// reading, editing and rewriting a file. It also keeps the log in the order of the calls. It
// covers this process only.
std::mutex g_lock;

// Without the variable the path lies in a folder that is not expected to exist, so reads find
// nothing and writes are lost silently.
std::string homePath(const std::string &name) {
  const char *home = std::getenv("MARVANE_HOME");
  return std::string(home != nullptr ? home : "/nonexistent") + "/" + name;
}

bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A null pointer gives an empty string, and each character from 0x80 up becomes one question mark,
// so the files stay plain ASCII.
std::string narrow(LPCWSTR text) {
  std::string result;
  for (; text != nullptr && *text != 0; ++text)
    result += *text < 0x80 ? char(*text) : '?';
  return result;
}

// A missing file reads as no lines, so the first association needs no file prepared.
std::vector<std::string> readLines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Replaces the whole file. An empty list leaves an empty file, which is how all associations are
// cleared.
void writeLines(const std::string &path, const std::vector<std::string> &lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string &line : lines)
    out << line << "\n";
}

// The answer the test asked for; the call is logged once its effect is in place, so a test
// that sees the line also sees the state.
HRESULT answer(const std::string &method) {
  // Looked up on each call, so a test can switch a failure on or off while the device runs.
  return exists(homePath("pws.fail." + method)) ? comServiceFailure(565) : S_OK;
}

// Passes the result through unchanged and logs failed calls too, without their code. The temporary
// stream closes at the end of the statement, so the line is written before the method returns.
HRESULT logged(HRESULT hr, const std::string &method, const std::string &arguments) {
  std::ofstream(homePath("pws.log"), std::ios::app) << method << (arguments.empty() ? "" : " ") << arguments << "\n";
  return hr;
}

bool dropAddress(std::vector<std::string> &lines, const std::string &address) {
  size_t before = lines.size();
  std::erase_if(lines, [&](const std::string &line) { return line.rfind(address + " ", 0) == 0; });
  return lines.size() != before;
}
} // namespace

const GUID LIBID_FakePrivilegedService = {0x6E1D7A30, 0x41C2, 0x4B7E, {0x8A, 0x5F, 0x12, 0x9C, 0x3D, 0x44, 0x70, 0x01}};

// Methods not overridden here come from the base class. The object has no fields: its state is in
// the files, so all instances see the same associations.
class ATL_NO_VTABLE CFakePrivilegedService : public CComObjectRootEx<CComMultiThreadModel>,
                                             public CComCoClass<CFakePrivilegedService, &CLSID_NEB_PWS_CService>,
                                             public PwsServiceNotImplemented {
public:
  static HRESULT UpdateRegistry(BOOL bRegister) {
    static const std::string script = com::inprocServerScript("NEB_PWS", "NEB_PWS_CService", CLSID_NEB_PWS_CService,
                                                              LIBID_FakePrivilegedService, "NEB_PWS_CService Class");
    return _Module.UpdateRegistryFromScript(script.c_str(), bRegister);
  }

  BEGIN_COM_MAP(CFakePrivilegedService)
  COM_INTERFACE_ENTRY(NEB_PWS_IService)
  END_COM_MAP()

  STDMETHODIMP initializeIpsec(long restart, int delaySeconds) override {
    std::lock_guard<std::mutex> guard(g_lock);
    return logged(answer("initializeIpsec"), "initializeIpsec", std::to_string(restart) + " " + std::to_string(delaySeconds));
  }
  STDMETHODIMP shutdownIpsec() override {
    std::lock_guard<std::mutex> guard(g_lock);
    return logged(answer("shutdownIpsec"), "shutdownIpsec", "");
  }
  STDMETHODIMP createIpsecAssociation(LPCWSTR address, LPCWSTR key) override {
    std::lock_guard<std::mutex> guard(g_lock);
    std::string arguments = narrow(address) + " " + narrow(key);
    HRESULT hr = answer("createIpsecAssociation");
    if (SUCCEEDED(hr)) {
      std::vector<std::string> lines = readLines(homePath("pws.associations"));
      // An earlier line for the address goes first, so a second create replaces the key and each
      // address keeps one line.
      dropAddress(lines, narrow(address));
      lines.push_back(arguments);
      writeLines(homePath("pws.associations"), lines);
    }
    return logged(hr, "createIpsecAssociation", arguments);
  }
  STDMETHODIMP deleteIpsecAssociation(LPCWSTR address) override {
    std::lock_guard<std::mutex> guard(g_lock);
    HRESULT hr = answer("deleteIpsecAssociation");
    // A requested failure leaves the associations untouched. Otherwise an address without an
    // association gives 560, and the file is rewritten only if a line was removed.
    if (SUCCEEDED(hr)) {
      std::vector<std::string> lines = readLines(homePath("pws.associations"));
      if (dropAddress(lines, narrow(address)))
        writeLines(homePath("pws.associations"), lines);
      else
        hr = comServiceFailure(560);
    }
    return logged(hr, "deleteIpsecAssociation", narrow(address));
  }
  STDMETHODIMP deleteAllIpsecAssociations() override {
    std::lock_guard<std::mutex> guard(g_lock);
    HRESULT hr = answer("deleteAllIpsecAssociations");
    // Succeeds even when there was nothing to delete, unlike the deletion of a single address.
    if (SUCCEEDED(hr))
      writeLines(homePath("pws.associations"), {});
    return logged(hr, "deleteAllIpsecAssociations", "");
  }
};

// The ATL macros and UpdateRegistry refer to the module by exactly this name.
CComModule _Module;

// Ties the class id to the class above, so that the exported server functions can create it.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_NEB_PWS_CService, CFakePrivilegedService)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
