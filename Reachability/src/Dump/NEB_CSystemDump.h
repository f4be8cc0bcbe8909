// What the reachability tool tells about the device it runs on: the system information text (the Info dialog and the support file) and the settings it
// logs at every test start, with every registry value of the product.
#pragma once

#include <vector>

#include "LUM_CString.h"
#include "NEB_CLocalIdentity.h"
#include "NEB_IIPHelper.h"
#include "NEB_ILineSink.h"
#include "NEB_TDiagnosticSettings.h"
#include "win32_registry.h"

class NEB_CAdapterInfo;
class NEB_CSystemIPInfo;

class NEB_CSystemDump {
public:
  // Keys deeper than this below the dumped key are left out.
  static constexpr int kDeepestLevel = 32;

  NEB_CSystemDump(const NEB_TDiagnosticSettings &settings, const NEB_CLocalIdentity &identity, NEB_IIPHelper &ipHelper);
  virtual ~NEB_CSystemDump();

  // The lines joined, each ending in CR LF.
  LUM_CString getSystemInfoText();
  void logAllSettings(NEB_ILineSink &sink);

protected:
  // "   Linux: ", the kernel's release and version and, in parentheses, the distribution's
  // name: what the machine is.
  virtual LUM_CString linuxLine() const;

private:
  typedef std::vector<LUM_CString> Lines;

  void systemSettings(Lines &lines) const;
  void hostAndAddresses(Lines &lines) const;
  void otherSystemIpSettings(Lines &lines, bool forLog);
  void adapterSettings(Lines &lines);
  void adapter(Lines &lines, const NEB_CAdapterInfo &info) const;
  void applicationSettings(Lines &lines) const;
  void registrySettings(Lines &lines) const;
  void dumpKey(Lines &lines, HKEY root, const LUM_CString &hive, int depth, const LUM_CString &path) const;

  const NEB_TDiagnosticSettings &m_settings;
  const NEB_CLocalIdentity &m_identity;
  NEB_IIPHelper &m_ipHelper;
};
