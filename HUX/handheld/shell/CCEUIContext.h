// The handheld client's one application-wide object, reached by every window without a
// pointer: the fonts, image lists, popup menus, icons and brand list band that all panes
// share, the preference sections "General", "CHS" and "Security", a few limits, and the small
// functions that find the help file, the quick reference page, the diagnostic tool and the log
// folder. User-interface thread only.
#pragma once

#include "CCEUserDirectory.h"
#include "CCEUserSelection.h"
#include "CSchemeDLL.h"
#include "LUM_CPreferences.h"
#include "afxcmn.h"
#include "afxwin.h"

#include <memory>

class CCEUIContext {
public:
  CCEUIContext();
  ~CCEUIContext();
  CCEUIContext(const CCEUIContext &) = delete;
  CCEUIContext &operator=(const CCEUIContext &) = delete;

  // The process's context, made on first use (by the frame, after the application object).
  static CCEUIContext &instance();

  // Called once by the frame when it is made (with the loaded brand library, or null), and by
  // its destructor.
  void loadResources(CWnd *frame, CSchemeDLL *brand);
  void releaseResources();
  // "&Authenticate" and a separator at the top of the user and group user popups.
  void addAuthenticateMenuItems();

  // The program's folder, where its companion files are (a test names another one).
  static CString getProgramFolder();
  static void setProgramFolderForTests(const CString &folder);
  CString getHelpFilePath() const;
  bool isHelpFileInstalled() const;
  CString getDiagnosticToolPath() const;
  bool isDiagnosticToolInstalled() const;
  CString getQuickReferencePath() const;
  bool isQuickReferenceInstalled() const;
  // "Log Files" in the application data folder, made when missing.
  CString getLogFolder() const;
  bool isPromptForChatSubject() const;
  void setPromptForChatSubject(bool prompt);

  CWnd *m_pFrame = nullptr;
  CString m_strQuotedAppPath;
  HICON m_hIconLarge = nullptr;
  HICON m_hIconSmall = nullptr;
  HICON m_hIconActivity1 = nullptr;
  HICON m_hIconActivity2 = nullptr;
  HICON m_hIconActivity3 = nullptr;
  HICON m_hIconLarge2 = nullptr;
  HMENU m_hRoomsMenu = nullptr;
  HMENU m_hFiltersMenu = nullptr;
  HMENU m_hFilterButtonMenu = nullptr;
  HMENU m_hPopupMenus = nullptr;
  HMENU m_hAuthenticateMenu = nullptr;
  CBitmap m_bmpListBand;
  std::unique_ptr<CImageList> m_pImageList12;
  std::unique_ptr<CImageList> m_pImageList16;
  std::unique_ptr<CImageList> m_pImageList32;
  std::unique_ptr<CImageList> m_pSystemImageList;
  std::unique_ptr<CImageList> m_pImageList8;
  HFONT m_hFontSmall = nullptr;
  HFONT m_hFontText = nullptr;
  HFONT m_hFontUnderline = nullptr;
  HFONT m_hFontBold = nullptr;
  HFONT m_hFontItalic = nullptr;
  HFONT m_hFontLarge = nullptr;
  HFONT m_hFontLargeBold = nullptr;
  std::unique_ptr<LUM_CPreferences> m_pPrefGeneral;
  std::unique_ptr<LUM_CPreferences> m_pPrefCHS;
  std::unique_ptr<LUM_CPreferences> m_pPrefSecurity;
  CString m_strLastFolder;
  CString m_strLastCertificateFolder;
  int m_nMaxFiles = 10;
  int m_nMaxRecipients = 10;
  // What the frame keeps from the membership service and the preferences: whether the service
  // runs security, and which of a peer's names is shown (0 friendly, 1 login, 2 computer,
  // 3 certificate name).
  bool m_bSecurityInstalled = false;
  int m_nDisplayNameSetting = 0;
  // The frame's preferences as it read them at start (section "General") and the options change
  // them; the display-name rule is 2 when certificate names are enforced, else 0.
  bool m_bLaunchAtStartup = false;
  bool m_bStartMinimised = false;
  bool m_bSound = true;
  bool m_bPageOutsideApp = true;
  bool m_bRoomsEnabled = false;
  int m_nDisplayNameRule = 0;
  bool m_bLogFileEnabled = false;
  bool m_bRemoteConnect = false;
  unsigned long m_nLogFileHistory = 1;
  unsigned long m_nLogFileMaxKiloBytes = 250;
  unsigned long m_nLogFileTraceMask = 0;
  bool m_bEmailSupportOff = false;
  // Section "Security", and the high-security switch the membership service reports.
  bool m_bHighSecurityEnabled = false;
  bool m_bEnforceHighSecurity = true;
  int m_nCertificateLifetime = 12;
  // The one cache of the peers.
  CCEUserDirectory m_userDirectory;
  // The main pane's chosen users and groups, on which the frame's commands act.
  CCEUserSelection m_userSelection;

private:
  void createImageLists();
  void attachSystemImageList();
  void loadIcons();
  void createFonts();
  void loadMenus();
  void releaseFonts();
  void destroyMenus();
};
