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

  // The automation thread's body until its class joins: it signals its start and pumps its
  // own messages until told to stop.
  static DWORD comServerThread(LPVOID app);

protected:
  afx_msg void onHelpCommand();
  DECLARE_MESSAGE_MAP()

private:
  bool holdInstanceNumber(int number);

  CAppEngine *m_pEngine = nullptr;
  NEB_CSplashScreen *m_pSplash = nullptr;
  HANDLE m_hThreadStarted = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hThread = nullptr;
  HANDLE m_hInstanceEvent = nullptr;
  HANDLE m_hInstanceNumber = nullptr;
  BYTE m_bShutdownDone = 0;
  bool m_bShutdownRan = false;
  VS_FIXEDFILEINFO_BLOCK m_versionBlock{};
};

// The instance-number list that the window enumeration fills.
LUM_CArray<long> &instanceNumberList();
