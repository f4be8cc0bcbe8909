/*
 * Holds the application's names and finds its program path, data folder and temporary folder. One
 * shared object is made on first use; initialize must run before the folder methods, because the
 * folder names are built from the names it sets. The two folders are worked out and created on the
 * first request and then answered from a cached copy. Where the bases lie and how folders are made
 * is left to platform functions such as userDataBase and makePrivateFolder, and a folder that
 * cannot be had ends in failFolder.
 */
#include "LUM_CApp.h"

#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CPreferences.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"

#include <cstdlib>

namespace {
const TCHAR kSourceFile[] = _T("LUM/src/CApp/portable/LUM_CApp.cpp");
const unsigned int kTraceFolders = 0x4;

// Direction is 0 on entry and 1 on return. The mask is tested first, so nothing is reported unless
// folder tracing is on and a handler is installed.
void traceFolder(int direction, int line, const TCHAR *method) {
  if ((LUM_CError::getCumulativeTraceMask() & kTraceFolders) && LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->trace(kTraceFolders, direction, kSourceFile, line, _T("LUM_CApp"), method,
                                           _T(""));
}
} // namespace

LUM_CApp *LUM_CApp::m_pInstance = nullptr;

LUM_CApp::LUM_CApp()
    : m_instance(0), m_bInitialized(false), m_bAppDataDirComputed(false), m_bTempDirComputed(false),
      m_bFirstTimeRun(false), m_bFirstTimeRunComputed(false), m_brand(0) {}

LUM_CApp::~LUM_CApp() = default;

LUM_CApp *LUM_CApp::getInstance() {
  if (!m_pInstance)
    m_pInstance = new LUM_CApp();
  return m_pInstance;
}

// The shared pointer is cleared before the delete, so a later getInstance builds a new object,
// which needs its own initialize. The object must come from new, and the caller's pointer is dead
// afterwards.
void LUM_CApp::shutdown() {
  if (m_pInstance == this)
    m_pInstance = nullptr;
  delete this;
}

// A second call changes nothing. The first also drops the cached folders, since they depend on the
// names set here.
int LUM_CApp::initialize() {
  if (m_bInitialized)
    return 0;
  m_bAppDataDirComputed = false;
  m_bTempDirComputed = false;
  m_instance = 0;
  m_appName = _T("Marvane");
  m_fullAppName = _T("Marvane Workgroup");
  m_companyName = _T("Marvane Networks");
  m_fullCompanyName = _T("Marvane Networks, Inc");
  m_brand = 1;
  m_bInitialized = true;
  return 0;
}

// Instance 0 gives the bare name; other instances get their number appended, which keeps their
// data folders apart.
void LUM_CApp::getAppNameAndInstance(LUM_CString &name) const {
  name = m_appName;
  if (m_instance != 0)
    name += m_instance;
}

void LUM_CApp::getFullAppNameAndInstance(LUM_CString &name) const {
  name = m_fullAppName;
  if (m_instance != 0)
    name += m_instance;
}

// Appends the arguments after the program name to args without emptying it first. A line starting
// with a quote has its program end at the closing quote, otherwise at the first space: "/opt/a
// b/x" -f 1 in that quoted form gives -f and 1. With no closing quote, or nothing after the
// program, args stays as it was.
void LUM_CApp::splitCommandLine(const TCHAR *commandLine, LUM_CArray<LUM_CString> &args) {
  if (!commandLine)
    return;
  const TCHAR *rest = nullptr;
  if (*commandLine == _T('"')) {
    for (const TCHAR *c = commandLine + 1; *c; ++c) {
      if (*c == _T('"')) {
        rest = c + 1;
        break;
      }
    }
  } else {
    for (const TCHAR *c = commandLine; *c; ++c) {
      if (*c == _T(' ')) {
        rest = c;
        break;
      }
    }
  }
  if (!rest)
    return;
  while (*rest) {
    while (*rest == _T(' '))
      ++rest;
    const TCHAR *start = rest;
    while (*rest && *rest != _T(' '))
      ++rest;
    // Trailing spaces leave rest equal to start, and no empty argument is added.
    if (rest > start)
      args.add(LUM_CString(start, int(rest - start)));
  }
}

void LUM_CApp::getCommandLineArgs(LUM_CArray<LUM_CString> &args) {
  LUM_CString line = commandLine();
  splitCommandLine(line, args);
}

void LUM_CApp::getAppPath(LUM_CString &path, bool fullPath) {
  path = programFile();
  if (fullPath)
    return;
  // For /opt/x/prog the last slash is at index 6, so the first six characters, /opt/x, remain. A
  // path without a slash is returned whole.
  int slash = path.strrchr(_T('/'));
  if (slash < 0)
    return;
  path.truncate(slash == 0 ? 1 : slash); // a program in the root folder gives "/"
}

// Callers do not test for failure afterwards, so this must not return: getAppDataDir would go on
// to build and cache a path on an empty base.
void LUM_CApp::failFolder(const TCHAR *method, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kSourceFile, __LINE__, _T("LUM_CApp"), method, 0, 0, text,
                                                 LUM_ENotificationFlags_FATAL);
  // The fatal report ends the process; without a handler nothing may go on with no folder.
  LUM_CError::reportAssertion(kSourceFile, __LINE__, _T("LUM_CApp"), method, text);
}

void LUM_CApp::getAppDataDir(LUM_CString &path) {
  traceFolder(0, __LINE__, _T("getAppDataDir"));
  if (!m_bAppDataDirComputed) {
    LUM_CString base = userDataBase();
    if (base.isEmpty())
      failFolder(_T("getAppDataDir"), LUM_CString(_T("failed to find/create directory ")) + base);
    LUM_CString folder = base + _T("/") + m_companyName + _T("/");
#ifdef MARVANE_HANDHELD
    // The handheld runs one copy: no instance number in its folder.
    folder = folder + m_appName + _T("/Data");
#else
    LUM_CString nameAndInstance;
    getAppNameAndInstance(nameAndInstance);
    folder = folder + nameAndInstance;
#endif
    // testPathExists gives 0 for an existing path, so makeFolder runs only when the folder is
    // missing; true asks for a folder private to the user.
    if (LUM_CDir::testPathExists(folder) != 0 && makeFolder(folder, true) != 0)
      failFolder(_T("getAppDataDir"), LUM_CString(_T("failed to create directory ")) + folder);
    m_appDataDir = folder;
    m_bAppDataDirComputed = true;
  }
  path = m_appDataDir;
  traceFolder(1, __LINE__, _T("getAppDataDir"));
}

void LUM_CApp::getAppTempDir(LUM_CString &path) {
  if (!m_bTempDirComputed) {
#ifdef MARVANE_HANDHELD
    LUM_CString base;
    getAppDataDir(base);
    // With below left empty, makePrivateFolder has just this one folder to create and check.
    base += _T("/Temp");
    LUM_CString below;
#else
    // Kept for the options dialog: the default is written back to the user's key. Either
    // way the folder is the user's own: a folder shared between users would let another
    // local user plant links in it.
    LUM_CString nameAndInstance;
    getAppNameAndInstance(nameAndInstance);
    LUM_CPreferences general(nameAndInstance, _T("General"), _T(""));
    general.getPreference(_T("PerUserTempDir"), LUM_CString(_T("1")), true);
    LUM_CString base = tempBase();
    // Kept apart from base because makePrivateFolder creates and checks base and then each level
    // below it in turn.
    LUM_CString below = m_companyName + _T("/") + m_appName;
#endif
    LUM_CString folder = below.isEmpty() ? base : base + _T("/") + below;
    if (!makePrivateFolder(base, below))
      failFolder(_T("getAppTempDir"),
                 LUM_CString(_T("refused temporary directory ")) + folder +
                     _T(": it must be a folder of this user's own that no one else may open"));
    m_tempDir = folder;
    m_bTempDirComputed = true;
  }
  path = m_tempDir;
}

#ifndef MARVANE_HANDHELD
// Compares the product id stored for the machine with the user's copy. A missing or different copy
// means a first run, and the machine's id is then copied to the user so that the next start
// answers false. Without a machine id the answer is false.
bool LUM_CApp::isFirstTimeRun() {
  if (m_bFirstTimeRunComputed)
    return m_bFirstTimeRun;
  // Set before the early returns, so that their false is cached as well and the registry is read
  // once per object.
  m_bFirstTimeRunComputed = true;
  m_bFirstTimeRun = false;
  LUM_CString path = LUM_CString(_T("Software\\")) + m_companyName + _T("\\") + m_appName + _T("\\General");
  NEB_CRegistryKey machine(_T("HKEY_LOCAL_MACHINE"), path);
  LUM_CString machineGuid;
  if (machine.getStringValue(machineGuid, _T("ProductGuid")) != 0)
    return false;
  NEB_CRegistryKey user(_T("HKEY_CURRENT_USER"), path);
  LUM_CString userGuid;
  if (user.getStringValue(userGuid, _T("ProductGuid")) == 0 && userGuid == machineGuid)
    return false;
  NEB_CRegistryData data;
  // A failed write is not reported: this run still counts as the first, and the next start will
  // too.
  if (data.setString(machineGuid) == 0)
    user.setValueData(_T("ProductGuid"), data);
  m_bFirstTimeRun = true;
  return true;
}
#endif
