// The desktop client's own preferences, per running copy: the sections are opened under the
// application name with its instance, so a second copy keeps its own settings. A few General
// values are cached when the object is made; the rest are read on every call. Reads store
// their default in the user's key, except the options-page switches and the toolbar items.
// Used on the user-interface thread only.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include "LUM_CPreferences.h"
#include "LUM_CTime.h"

#include <memory>

struct ToolBarItem {
  CString m_strLabel;
  CString m_strIcon;
  CString m_strToolTip;
  CString m_strCommand;
};

class CAppPreferences {
public:
  static CAppPreferences *getInstance();
  static void release();
  ~CAppPreferences();

  // Cached at construction.
  bool getLogFileEnabled() const { return m_bLogFileEnabled; }
  unsigned int getLogFileTraceMask() const { return m_uLogFileTraceMask; }
  unsigned int getLogFileHistory() const { return m_uLogFileHistory; }
  unsigned int getLogFileMaxKiloBytes() const { return m_uLogFileMaxKiloBytes; }
  bool getDFE() const { return m_bDFE; }
  bool getDUC() const { return m_bDUC; }
  bool getInternetWarningEnabled() const { return m_bInternetWarningEnabled; }
  bool getDONLS() const { return m_bDONLS; }
  bool getDSCTAF() const { return m_bDSCTAF; }
  bool getChatTimestampsEnabled() const { return m_bChatTimestamps; }
  bool getChatShowPasteButton() const { return m_bChatPasteButton; }
  bool getDialogsOnTop() const { return m_bDialogsOnTop; }
  bool getRemoteConnect() const { return m_bRemoteConnect; }
  bool getCheckXPFirewall() const { return m_bCheckXPFirewall; }
  void setCheckXPFirewall(bool value);
  bool getPromptFwIcsService() const { return m_bPromptFwIcsService; }
  void setPromptFwIcsService(bool value);

  // General, read on every call.
  int getUserMode() { return number(*m_general, "UserMode", "3"); }
  void setUserMode(int value) { setNumber(*m_general, "UserMode", value); }
  bool getSoundFlag() { return flag(*m_general, "SoundFlag", "1"); }
  void setSoundFlag(bool value) { setFlag(*m_general, "SoundFlag", value); }
  CString getIdleTimeout() { return text(*m_general, "IdleTimeout", "2"); }
  void setIdleTimeout(const CString &value) { setText(*m_general, "IdleTimeout", value); }
  CString getGroupSel() { return text(*m_general, "GroupSel", ""); }
  void setGroupSel(const CString &value) { setText(*m_general, "GroupSel", value); }
  int getEnforceRemoteUserDisplayName();
  bool getLastNoDiscoveryWarning(int &year, int &month, int &day);
  void setLastNoDiscoveryWarning(int year, int month, int day);
  int getMMS_DisplaySetting() { return number(*m_general, "MMS_DisplaySetting", "0"); }
  void setMMS_DisplaySetting(int value);
  bool getForceRoomMembership() { return flag(*m_general, "ForceRoomMembership", "0"); }
  int getNORS_ModeSetting();
  void setNORS_ModeSetting(int value);
  bool getNORSAutoUpdateCutoffTime();
  // The time from which Notes replication takes changes: today's cutoff ("NORS LRT Default"),
  // moved forward once a day unless the "NORS" section turns that off.
  LUM_CTime getNorsCutoffTime();
  void setNorsCutoffTime(const LUM_CTime &time);
  // The clock getNorsCutoffTime reads (null: the system's); tests fix it.
  static void setClockForTests(LUM_CTime (*clock)());

  // Other sections.
  bool getCHS_PromptForSubject() { return flag(*m_chs, "CHS_PromptForSubject", "1"); }
  int getCertificateLifetime() { return number(*m_security, "CertificateLifetime", "12"); }

  // Window geometry; -1 for left or top: no position stored.
  void getChatWndPos(int &x, int &y) { pair(*m_winPos, "ChatWndLeft", "-1", x, "ChatWndTop", "-1", y); }
  void setChatWndPos(int x, int y) { setPair(*m_winPos, "ChatWndLeft", x, "ChatWndTop", y); }
  void getChatWndSize(int &width, int &height) {
    pair(*m_winPos, "ChatWndWidth", "500", width, "ChatWndHeight", "400", height);
  }
  void setChatWndSize(int width, int height) { setPair(*m_winPos, "ChatWndWidth", width, "ChatWndHeight", height); }

  // Options pages: read without storing a default.
  bool getHideChat() { return hide("HideChat"); }
  bool getHideSecurity() { return hide("HideSecurity"); }

  void getToolBarItems(CArray<ToolBarItem *, ToolBarItem *> &items);
  static void freeToolBarItems(CArray<ToolBarItem *, ToolBarItem *> &items);

private:
  CAppPreferences();

  static CString text(LUM_CPreferences &section, const char *key, const char *defaultValue, bool store = true);
  static void setText(LUM_CPreferences &section, const char *key, const CString &value);
  static bool flag(LUM_CPreferences &section, const char *key, const char *defaultValue);
  static void setFlag(LUM_CPreferences &section, const char *key, bool value);
  static int number(LUM_CPreferences &section, const char *key, const char *defaultValue);
  static void setNumber(LUM_CPreferences &section, const char *key, int value);
  static void pair(LUM_CPreferences &section, const char *keyA, const char *defaultA, int &a, const char *keyB,
                   const char *defaultB, int &b);
  static void setPair(LUM_CPreferences &section, const char *keyA, int a, const char *keyB, int b);
  bool hide(const char *key) { return text(*m_optionPanes, key, "0", false) == "1"; }
  std::unique_ptr<LUM_CPreferences> openSection(const char *name) const;

  std::unique_ptr<LUM_CPreferences> m_general, m_chs, m_vren, m_winPos, m_security, m_optionPanes;
  bool m_bLogFileEnabled, m_bDFE, m_bRemoteConnect, m_bDUC, m_bInternetWarningEnabled, m_bDONLS, m_bDSCTAF,
      m_bChatTimestamps, m_bChatPasteButton, m_bDialogsOnTop, m_bCheckXPFirewall, m_bPromptFwIcsService;
  unsigned int m_uLogFileTraceMask, m_uLogFileMaxKiloBytes, m_uLogFileHistory;

  static CAppPreferences *s_pInstance;
  static LUM_CTime (*s_clock)();
};
