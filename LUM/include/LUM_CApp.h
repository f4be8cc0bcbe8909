// The one application object of a process: the names of the product and its maker, the
// number of this running copy, the command line and the program's folders. Preference
// keys and every data folder derive from its answers.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"

class LUM_CApp {
public:
  static LUM_CApp *getInstance();
  // Sets the names; resets the instance number to 0. A second call changes nothing.
  int initialize();
  bool isInitialized() const { return m_bInitialized; }
  // Deletes the object; a later getInstance makes a fresh, uninitialised one.
  void shutdown();

  void setAppInstance(int instance) { m_instance = instance; }
  int getAppInstance() const { return m_instance; }
  void getAppName(LUM_CString &name) const { name = m_appName; }
  void getFullAppName(LUM_CString &name) const { name = m_fullAppName; }
  // "Marvane" for copy 0, "Marvane2" for copy 2.
  void getAppNameAndInstance(LUM_CString &name) const;
  void getFullAppNameAndInstance(LUM_CString &name) const;
  void getCompanyName(LUM_CString &name) const { name = m_companyName; }
  void getFullCompanyName(LUM_CString &name) const { name = m_fullCompanyName; }
  int getAppBrand() const { return m_brand; }

  // Appends the program's arguments, without the program name.
  void getCommandLineArgs(LUM_CArray<LUM_CString> &args);
  // Splits a command line the way getCommandLineArgs does: the program name (quoted or up to
  // the first blank) is dropped and the rest is cut at blanks; quotes have no meaning there.
  static void splitCommandLine(const TCHAR *commandLine, LUM_CArray<LUM_CString> &args);
  // The running program's file (fullPath true) or its folder.
  void getAppPath(LUM_CString &path, bool fullPath);
#ifndef MARVANE_HANDHELD
  // The folder of the base library's own file.
  void getInstallPath(LUM_CString &path);
  // Whether this user runs this installation for the first time.
  bool isFirstTimeRun();
#endif
  // The per-user application data folder, created when missing.
  void getAppDataDir(LUM_CString &path);
  // The application's temporary folder: private to the user (0700), created when missing.
  void getAppTempDir(LUM_CString &path);

private:
  LUM_CApp();
  LUM_CApp(const LUM_CApp &) = delete;
  LUM_CApp &operator=(const LUM_CApp &) = delete;
  virtual ~LUM_CApp();

  // Platform part.
  static LUM_CString programFile();
  static LUM_CString commandLine();
  static LUM_CString userDataBase();
  static LUM_CString tempBase();
  // Creates the folder with its parents (0700 when private); 0 or an error number.
  static int makeFolder(const LUM_CString &path, bool privateFolder);
  // Creates each level below base with 0700 and checks every one (the base too) is a real
  // folder owned by this user and closed to others; false when one is not.
  static bool makePrivateFolder(const LUM_CString &base, const LUM_CString &below);
  [[noreturn]] static void failFolder(const TCHAR *method, const LUM_CString &text);

  LUM_CString m_appName;
  LUM_CString m_fullAppName;
  LUM_CString m_companyName;
  LUM_CString m_fullCompanyName;
  int m_instance;
  bool m_bInitialized;
  LUM_CString m_appDataDir;
  bool m_bAppDataDirComputed;
  LUM_CString m_tempDir;
  bool m_bTempDirComputed;
  bool m_bFirstTimeRun;
  bool m_bFirstTimeRunComputed;
  int m_brand;

  static LUM_CApp *m_pInstance;
};
