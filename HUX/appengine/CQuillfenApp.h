// The desktop client's application object: from InitInstance to ExitInstance it owns the
// process: registration switches, the number of this running copy, the INI override, the
// version block, the engine with its window and services, the splash screen, the automation
// thread, the orderly shutdown and the close.
#pragma once

#include <afxwin.h>

#include "LUM_CArray.h"

class CAppEngine;
class NEB_CSplashScreen;
class CfrmShutdown;

struct VS_FIXEDFILEINFO_BLOCK {
  DWORD dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS,
      dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype, dwFileDateMS, dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO_BLOCK) == 52);

struct NEB_IApplication;

class CQuillfenApp : public CWinApp {
public:
  CQuillfenApp();
  ~CQuillfenApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG *msg) override;

  void shutdownApplication();
  void closeApplication();
  int handleRegistrationSwitches();
  int getInstanceNumber();
  int createInstanceEvent();
  void readVersionBlock(const CString &path);
  void getAppVersion(unsigned short version[4]) const;
  void getFixedFileInfo(VS_FIXEDFILEINFO_BLOCK &info) const { info = m_versionBlock; }
  void setShutdownDone() { m_bShutdownDone = 1; }
  CAppEngine *getEngine() const { return m_pEngine; }
  static const CString &windowTitle();

  // The automation thread's body: it makes the automation object with its class factory (so
  // service 18 runs from start-up on), signals its start, pumps its own messages until told to
  // stop, and lets the object go.
  static DWORD comServerThread(LPVOID app);
  // The automation object while the automation thread runs (null otherwise), not counted: for
  // callers in this process.
  NEB_IApplication *getAutomationObject() const { return m_pAutomation; }

protected:
  afx_msg void onHelpCommand();
  DECLARE_MESSAGE_MAP()

private:
  bool holdInstanceNumber(int number);
  void reportInstanceInUse(int number);

  CAppEngine *m_pEngine = nullptr;
  NEB_CSplashScreen *m_pSplash = nullptr;
  HANDLE m_hThreadStarted = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hThread = nullptr;
  NEB_IApplication *m_pAutomation = nullptr;
  HANDLE m_hInstanceEvent = nullptr;
  HANDLE m_hInstanceNumber = nullptr;
  BYTE m_bShutdownDone = 0;
  bool m_bShutdownRan = false;
  VS_FIXEDFILEINFO_BLOCK m_versionBlock{};
};

// The instance-number list that the window enumeration fills.
LUM_CArray<long> &instanceNumberList();
