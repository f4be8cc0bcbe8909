// One section of an application's preferences. A value comes from a forced entry of the INI
// override, else the machine-wide key, else the user's key, else an ordinary INI entry, else
// the caller's default; writes go to the user's key
// Software\<company>\<application with instance>\<section>. Values are texts; switches are
// "1" and "0". Nothing is cached: every read asks the registry afresh.
#pragma once

#include "LUM_CObject.h"
#include "LUM_CString.h"

enum {
  LUM_CPreferences_CANNOT_OPEN_KEY = 260
};

class LUM_CPreferences : public LUM_CObject {
public:
  // application: the application name with instance (LUM_CApp::getAppNameAndInstance).
  // LUM_CApp must be initialised: the company name is read here.
  LUM_CPreferences(const TCHAR *application, const TCHAR *section, const TCHAR *unused);
  virtual ~LUM_CPreferences();

  // writeBack: a value taken from the INI override or the default is stored in the user's key.
  LUM_CString getPreference(const TCHAR *name, const LUM_CString &defaultValue, bool writeBack);
  void setPreference(const TCHAR *name, const LUM_CString &value);
  // Removes the user's value only.
  void deletePreference(const TCHAR *name);

private:
  bool readValue(HKEY root, const TCHAR *name, LUM_CString &value);
  static LUM_CString expand(const LUM_CString &text);

  LUM_CString m_section;
  LUM_CString m_unused;
  LUM_CString m_application;
  LUM_CString m_keyPath;
};
