// The settings store of the reachability tool: string values in the user's key
// "Software\Marvane Networks\Marvane Diagnostic", and named peers (name = dotted address) in
// its sub-key "Named-IP-Addresses". The user edits them in the registry; a value that is
// missing or unreadable is written back with its default the first time it is read.
#pragma once

#include "NEB_CRegistryKey.h"
#include "NEB_TDiagnosticSettings.h"

class NEB_CDiagnosticSettings {
public:
  // The process-wide store, made (with its two keys) on first use.
  static NEB_CDiagnosticSettings *getInstance();
  static void destroyInstance();

  // Fills the record. portDefault: the client's UDP port, or -1 for none.
  void load(NEB_TDiagnosticSettings &settings, int portDefault);

  // "Version 4.0.0.20" from the file's version resource, or "Version and build unavailable".
  static LUM_CString versionText(const LUM_CString &programPath);
  // Base-10 number of the leading digits (none give 0).
  static int readNumber(const LUM_CString &text);
  // True for "yes" in any letter case.
  static bool readFlag(const LUM_CString &text);
  // Milliseconds of a frequency unit name in any letter case; 0 for an unknown name.
  static int unitMultiplier(const LUM_CString &text);

private:
  NEB_CDiagnosticSettings();
  NEB_CDiagnosticSettings(const NEB_CDiagnosticSettings &) = delete;
  NEB_CDiagnosticSettings &operator=(const NEB_CDiagnosticSettings &) = delete;

  LUM_CString read(const TCHAR *name, const LUM_CString &defaultText);
  int readInt(const TCHAR *name, const TCHAR *defaultText) { return readNumber(read(name, defaultText)); }
  bool readBool(const TCHAR *name, const TCHAR *defaultText) { return readFlag(read(name, defaultText)); }
  void readNamedPeers(NEB_TDiagnosticSettings &settings);

  NEB_CRegistryKey m_settingsKey;
  NEB_CRegistryKey m_namedKey;
};
