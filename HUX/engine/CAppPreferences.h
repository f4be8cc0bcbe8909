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

// Four texts that describe one toolbar entry. Entries travel as raw pointers in a CArray, which
// frees its own storage but not what the pointers refer to.
struct ToolBarItem {
  CString m_strLabel;
  CString m_strIcon;
  CString m_strToolTip;
  CString m_strCommand;
};

// One object serves as the front for six stored sections. The inline getters that read on every
// call name a section, a key and a default written as text, and leave the work to the private
// helpers at the end of the class. Those getters are not const, as a read may also write the
// default. To add a preference, choose its section and key, and use the same key text in getter
// and setter, because nothing else ties the two together.
class CAppPreferences {
public:
  // The constructor is private, so code outside the class obtains the object here and cannot make
  // one of its own.
  static CAppPreferences *getInstance();
  static void release();
  ~CAppPreferences();

  // Cached at construction.
  bool getLogFileEnabled() const { return m_bLogFileEnabled; }
  // This and the other cached getters return a member, so an edit made directly in the stored
  // settings does not show through them while this object lives. Of the cached values, just the
  // two firewall-related ones at the end of the group have setters.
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
  // The getter answers from m_bCheckXPFirewall, so a change has to reach that member as well as
  // the stored setting, or the running client keeps seeing the old value. The same holds for
  // setPromptFwIcsService.
  void setCheckXPFirewall(bool value);
  bool getPromptFwIcsService() const { return m_bPromptFwIcsService; }
  void setPromptFwIcsService(bool value);

  // General, read on every call.
  CString getSplashDuration() { return text(*m_general, "SplashDuration", "2"); }
  // The default is passed as text and the result is an int: with no UserMode stored, "3" comes
  // back as 3. The value is not checked against a range here, so a caller that switches on it
  // needs a branch for unexpected numbers.
  int getUserMode() { return number(*m_general, "UserMode", "3"); }
  void setUserMode(int value) { setNumber(*m_general, "UserMode", value); }
  // Starts on, unlike the other General flags read inline in this class, which have "0" as their
  // default.
  bool getSoundFlag() { return flag(*m_general, "SoundFlag", "1"); }
  void setSoundFlag(bool value) { setFlag(*m_general, "SoundFlag", value); }
  // Handed over as text, like SplashDuration, with no conversion at this level. The caller has to
  // parse it and cope with an entry that is not a number.
  CString getIdleTimeout() { return text(*m_general, "IdleTimeout", "2"); }
  void setIdleTimeout(const CString &value) { setText(*m_general, "IdleTimeout", value); }
  CString getGroupSel() { return text(*m_general, "GroupSel", ""); }
  void setGroupSel(const CString &value) { setText(*m_general, "GroupSel", value); }
  bool getAlwaysOnTop() { return flag(*m_general, "AlwaysOnTop", "0"); }
  void setAlwaysOnTop(bool value) { setFlag(*m_general, "AlwaysOnTop", value); }
  bool getCustomSoundFlag() { return flag(*m_general, "CustomSoundFlag", "0"); }
  void setCustomSoundFlag(bool value) { setFlag(*m_general, "CustomSoundFlag", value); }
  bool getStartMinFlag() { return flag(*m_general, "StartMinFlag", "0"); }
  void setStartMinFlag(bool value) { setFlag(*m_general, "StartMinFlag", value); }
  bool getLaunchAtStartup() { return flag(*m_general, "LaunchAtStartup", "0"); }
  // Records the choice and does nothing more in this body; whatever makes the program start with
  // Windows has to be done by the caller.
  void setLaunchAtStartup(bool value) { setFlag(*m_general, "LaunchAtStartup", value); }
  bool getCheckUpdateOnStartup() { return flag(*m_general, "CheckUpdateOnStartup", "0"); }
  void setCheckUpdateOnStartup(bool value) { setFlag(*m_general, "CheckUpdateOnStartup", value); }
  bool getPromptUpdateOnStartup() { return flag(*m_general, "PromptUpdateOnStartup", "0"); }
  void setPromptUpdateOnStartup(bool value) { setFlag(*m_general, "PromptUpdateOnStartup", value); }
  bool getMMS_EnableNetworks() { return flag(*m_general, "MMS_EnableNetworks", "0"); }
  void setMMS_EnableNetworks(bool value) { setFlag(*m_general, "MMS_EnableNetworks", value); }
  // Ink switches are kept per service prefix, so turning ink on for FTS leaves CHS and IMS as they
  // were. Recognition has a separate key from ink mode, and neither setter touches the other's
  // value.
  bool getFTS_InkMode() { return flag(*m_general, "FTS_InkMode", "0"); }
  void setFTS_InkMode(bool value) { setFlag(*m_general, "FTS_InkMode", value); }
  bool getCHS_InkMode() { return flag(*m_general, "CHS_InkMode", "0"); }
  void setCHS_InkMode(bool value) { setFlag(*m_general, "CHS_InkMode", value); }
  bool getCHS_RecognizeInk() { return flag(*m_general, "CHS_RecognizeInk", "0"); }
  void setCHS_RecognizeInk(bool value) { setFlag(*m_general, "CHS_RecognizeInk", value); }
  bool getIMS_InkMode() { return flag(*m_general, "IMS_InkMode", "0"); }
  void setIMS_InkMode(bool value) { setFlag(*m_general, "IMS_InkMode", value); }
  bool getIMS_RecognizeInk() { return flag(*m_general, "IMS_RecognizeInk", "0"); }
  void setIMS_RecognizeInk(bool value) { setFlag(*m_general, "IMS_RecognizeInk", value); }
  bool getPSS_AutoAccept() { return flag(*m_general, "PSS_AutoAccept", "0"); }
  void setPSS_AutoAccept(bool value) { setFlag(*m_general, "PSS_AutoAccept", value); }
  // This flag and ShowPrintFilesButton have no setter, so the client follows what is stored and
  // offers no call to change it.
  bool getEnableInkServices() { return flag(*m_general, "EnableInkServices", "0"); }
  bool getShowPrintFilesButton() { return flag(*m_general, "ShowPrintFilesButton", "0"); }
  int getFilterPref() { return number(*m_general, "FilterPref", "0"); }
  void setFilterPref(int value) { setNumber(*m_general, "FilterPref", value); }
  // Reading does not count a start. The caller reads the number, adds one and passes the sum to
  // setNumStarted: with nothing stored it reads 0 and writes 1.
  int getNumStarted() { return number(*m_general, "NumStarted", "0"); }
  void setNumStarted(int value) { setNumber(*m_general, "NumStarted", value); }
  // The folder this device shares with its peers: the file transfer service keeps it only while
  // it runs, so the engine hands it over again at every start.
  CString getSharedFolder() { return text(*m_general, "SharedFolder", "", false); }
  // The getter above passes false for its last argument, so asking for the folder does not create
  // the key; it appears once this setter writes it.
  void setSharedFolder(const CString &value) { setText(*m_general, "SharedFolder", value); }
  CString getCustomSound() { return text(*m_general, "CustomSound", ""); }
  void setCustomSound(const CString &value) { setText(*m_general, "CustomSound", value); }
  int getEnforceEmailSupportOff() { return number(*m_general, "EnforceEmailSupportOff", "0"); }
  // Kept as text because the leading zeros belong to the value: read through number(), "0000"
  // would shrink to 0 and no longer compare equal to the four-character code.
  CString getOEM() { return text(*m_general, "OEM", "0000"); }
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
  // The clock of the client's dated choices and stamps (the Notes cutoff, the chat transcript's
  // date and line times): the system's, unless a test fixed it (null: the system's again).
  static void setClockForTests(LUM_CTime (*clock)());
  static LUM_CTime now();

  // Other sections.
  bool getCHS_PromptForSubject() { return flag(*m_chs, "CHS_PromptForSubject", "1"); }
  void setCHS_PromptForSubject(bool value) { setFlag(*m_chs, "CHS_PromptForSubject", value); }
  CString getVREN_LastInstantNetwork() { return text(*m_vren, "VREN_LastInstantNetwork", ""); }
  void setVREN_LastInstantNetwork(const CString &value) { setText(*m_vren, "VREN_LastInstantNetwork", value); }
  bool getVREN_LeftAHNMessage() { return flag(*m_vren, "VREN_LeftAHNMessage", "1"); }
  void setVREN_LeftAHNMessage(bool value) { setFlag(*m_vren, "VREN_LeftAHNMessage", value); }
  // This flag and the two dialog flags after it default to "1", so they read true until a setter
  // stores false. Each has its own key, so silencing one dialog leaves the others alone.
  bool getDisplayNullIpDialog() { return flag(*m_vren, "DisplayNullIpDialog", "1"); }
  void setDisplayNullIpDialog(bool value) { setFlag(*m_vren, "DisplayNullIpDialog", value); }
  bool getDisplayMediaDisconnectedDialog() { return flag(*m_vren, "DisplayMediaDisconnectedDialog", "1"); }
  void setDisplayMediaDisconnectedDialog(bool value) { setFlag(*m_vren, "DisplayMediaDisconnectedDialog", value); }
  bool getDisplayPrivateAddrNotFromLocalDhcpDialog() { return flag(*m_vren, "DisplayPrivateAddrNotFromLocalDhcpDialog", "1"); }
  void setDisplayPrivateAddrNotFromLocalDhcpDialog(bool value) { setFlag(*m_vren, "DisplayPrivateAddrNotFromLocalDhcpDialog", value); }
  // Neither Security value has a setter here. This one is returned as a number and not as a bool,
  // so a caller sees the stored figure itself.
  int getEnforceHighSecurity() { return number(*m_security, "EnforceHighSecurity", "0"); }
  int getCertificateLifetime() { return number(*m_security, "CertificateLifetime", "12"); }

  // Window geometry; -1 for left or top: no position stored.
  void getChatWndPos(int &x, int &y) { pair(*m_winPos, "ChatWndLeft", "-1", x, "ChatWndTop", "-1", y); }
  void setChatWndPos(int x, int y) { setPair(*m_winPos, "ChatWndLeft", x, "ChatWndTop", y); }
  // Unlike the position, the size has a usable default, so a first start gets 500 by 400 and the
  // caller needs no special case for a missing value.
  void getChatWndSize(int &width, int &height) {
    pair(*m_winPos, "ChatWndWidth", "500", width, "ChatWndHeight", "400", height);
  }
  void setChatWndSize(int width, int height) { setPair(*m_winPos, "ChatWndWidth", width, "ChatWndHeight", height); }

  // From here on each window repeats one pattern: its own key prefix, -1 for a missing position
  // and its own default size. Windows coordinates can be negative on a screen to the left of or
  // above the primary one, so test for exactly -1 and not for values below zero.
  void getMainWndPos(int &x, int &y) { pair(*m_winPos, "MainWndLeft", "-1", x, "MainWndTop", "-1", y); }
  void getMainWndSize(int &width, int &height) { pair(*m_winPos, "MainWndWidth", "250", width, "MainWndHeight", "400", height); }
  void setMainWndPos(int x, int y) { setPair(*m_winPos, "MainWndLeft", x, "MainWndTop", y); }
  void setMainWndSize(int width, int height) { setPair(*m_winPos, "MainWndWidth", width, "MainWndHeight", height); }
  void getSFWndPos(int &x, int &y) { pair(*m_winPos, "SFWndLeft", "-1", x, "SFWndTop", "-1", y); }
  void getSFWndSize(int &width, int &height) { pair(*m_winPos, "SFWndWidth", "615", width, "SFWndHeight", "400", height); }
  void setSFWndPos(int x, int y) { setPair(*m_winPos, "SFWndLeft", x, "SFWndTop", y); }
  void setSFWndSize(int width, int height) { setPair(*m_winPos, "SFWndWidth", width, "SFWndHeight", height); }
  void getIMWndPos(int &x, int &y) { pair(*m_winPos, "IMWndLeft", "-1", x, "IMWndTop", "-1", y); }
  void getIMWndSize(int &width, int &height) { pair(*m_winPos, "IMWndWidth", "280", width, "IMWndHeight", "200", height); }
  void setIMWndPos(int x, int y) { setPair(*m_winPos, "IMWndLeft", x, "IMWndTop", y); }
  void setIMWndSize(int width, int height) { setPair(*m_winPos, "IMWndWidth", width, "IMWndHeight", height); }
  void getFTWndPos(int &x, int &y) { pair(*m_winPos, "FTWndLeft", "-1", x, "FTWndTop", "-1", y); }
  void getFTWndSize(int &width, int &height) { pair(*m_winPos, "FTWndWidth", "280", width, "FTWndHeight", "200", height); }
  void setFTWndPos(int x, int y) { setPair(*m_winPos, "FTWndLeft", x, "FTWndTop", y); }
  void setFTWndSize(int width, int height) { setPair(*m_winPos, "FTWndWidth", width, "FTWndHeight", height); }
  void getPSWndPos(int &x, int &y) { pair(*m_winPos, "PSWndLeft", "-1", x, "PSWndTop", "-1", y); }
  void getPSWndSize(int &width, int &height) { pair(*m_winPos, "PSWndWidth", "400", width, "PSWndHeight", "300", height); }
  void setPSWndPos(int x, int y) { setPair(*m_winPos, "PSWndLeft", x, "PSWndTop", y); }
  void setPSWndSize(int width, int height) { setPair(*m_winPos, "PSWndWidth", width, "PSWndHeight", height); }
  // The one window in this group without setters: its place and size are read, but this class
  // offers no call to save them.
  void getNIWndPos(int &x, int &y) { pair(*m_winPos, "NIWndLeft", "-1", x, "NIWndTop", "-1", y); }
  void getNIWndSize(int &width, int &height) { pair(*m_winPos, "NIWndWidth", "400", width, "NIWndHeight", "300", height); }
  void getCALWndPos(int &x, int &y) { pair(*m_winPos, "CALWndLeft", "-1", x, "CALWndTop", "-1", y); }
  void getCALWndSize(int &width, int &height) { pair(*m_winPos, "CALWndWidth", "400", width, "CALWndHeight", "300", height); }
  void setCALWndPos(int x, int y) { setPair(*m_winPos, "CALWndLeft", x, "CALWndTop", y); }
  void setCALWndSize(int width, int height) { setPair(*m_winPos, "CALWndWidth", width, "CALWndHeight", height); }
  void getDBPickerPos(int &x, int &y) { pair(*m_winPos, "DBPickerLeft", "-1", x, "DBPickerTop", "-1", y); }
  void getDBPickerSize(int &width, int &height) { pair(*m_winPos, "DBPickerWidth", "640", width, "DBPickerHeight", "330", height); }
  void setDBPickerPos(int x, int y) { setPair(*m_winPos, "DBPickerLeft", x, "DBPickerTop", y); }
  void setDBPickerSize(int width, int height) { setPair(*m_winPos, "DBPickerWidth", width, "DBPickerHeight", height); }
  void getICSViewerPos(int &x, int &y) { pair(*m_winPos, "ICSViewerLeft", "-1", x, "ICSViewerTop", "-1", y); }
  void getICSViewerSize(int &width, int &height) { pair(*m_winPos, "ICSViewerWidth", "200", width, "ICSViewerHeight", "200", height); }
  void setICSViewerPos(int x, int y) { setPair(*m_winPos, "ICSViewerLeft", x, "ICSViewerTop", y); }
  void setICSViewerSize(int width, int height) { setPair(*m_winPos, "ICSViewerWidth", width, "ICSViewerHeight", height); }
  // Three keys are read one by one, since pair() handles two. The defaults fit the default main
  // window of 250 by 400: the two heights take 150 + 150 = 300 and leave 100, and the group width
  // takes 80 of 250.
  void getMainWndPaneSizes(int &online, int &groups, int &groupWidth) {
    online = number(*m_winPos, "MainWndOnlineHeight", "150");
    groups = number(*m_winPos, "MainWndGroupsHeight", "150");
    groupWidth = number(*m_winPos, "MainWndGroupWidth", "80");
  }
  // The values are stored as given, with no check against the window's size, so the caller passes
  // sizes that suit the current layout.
  void setMainWndPaneSizes(int online, int groups, int groupWidth) {
    setNumber(*m_winPos, "MainWndOnlineHeight", online);
    setNumber(*m_winPos, "MainWndGroupsHeight", groups);
    setNumber(*m_winPos, "MainWndGroupWidth", groupWidth);
  }
  // Visibility has keys apart from the heights, so hiding a pane does not lose its height and it
  // can come back at the size it had. With nothing stored, the online pane is shown and the groups
  // pane is not.
  void getMainWndPaneVisibility(bool &online, bool &groups) {
    online = flag(*m_winPos, "MainWndOnlineVisible", "1");
    groups = flag(*m_winPos, "MainWndGroupsVisible", "0");
  }
  void setMainWndPaneVisibility(bool online, bool groups) {
    setFlag(*m_winPos, "MainWndOnlineVisible", online);
    setFlag(*m_winPos, "MainWndGroupsVisible", groups);
  }
  // Compares the stored text with "0" instead of using flag(), so any other text counts as
  // maximized: "1" does, and so does "2". The hide switches further down work the other way round
  // and accept nothing but "1".
  bool getChatWndMaximized() { return text(*m_winPos, "ChatWndMaximized", "0") != "0"; }
  void setChatWndMaximized(bool value) { setFlag(*m_winPos, "ChatWndMaximized", value); }
  // Default: the chat window's height less the panes below the splitter (more with ink).
  int getChatWndSplitterNS();
  // A stored position takes the place of the computed default, so it no longer follows a later
  // change of the chat window's height.
  void setChatWndSplitterNS(int value) { setNumber(*m_winPos, "ChatWndSplitterNS", value); }

  // Options pages: read without storing a default.
  bool getHideChat() { return hide("HideChat"); }
  // These switches have no setters: a page is hidden through the stored settings and not by the
  // client itself.
  bool getHideSecurity() { return hide("HideSecurity"); }
  bool getHideInstantNetworks() { return hide("HideInstantNetworks"); }
  bool getHideFolderSharing() { return hide("HideFolderSharing"); }
  bool getHidePrinterSharing() { return hide("HidePrinterSharing"); }
  bool getHideGeneral() { return hide("HideGeneral"); }
  bool getHideFileTransfer() { return hide("HideFileTransfer"); }
  bool getHideSharedWebPages() { return hide("HideSharedWebPages"); }
  bool getHideNetMeeting() { return hide("HideNetMeeting"); }
  bool getHideRooms() { return hide("HideRooms"); }
  bool getHideLotusNotes() { return hide("HideLotusNotes"); }
  bool getHideHistory() { return hide("HideHistory"); }
  bool getHideCalendar() { return hide("HideCalendar"); }
  bool getHideInternetSharing() { return hide("HideInternetSharing"); }

  // The array receives pointers, and emptying or destroying a CArray does not delete what they
  // point to. Pass the array to freeToolBarItems when finished with it.
  void getToolBarItems(CArray<ToolBarItem *, ToolBarItem *> &items);
  // Static, so the items can be given back without an instance, even after release().
  static void freeToolBarItems(CArray<ToolBarItem *, ToolBarItem *> &items);

private:
  CAppPreferences();

  // With store left at true, a read may write the default back. getSharedFolder and hide() pass
  // false and so leave a missing key missing. The helper is static and takes its section as an
  // argument, so it cannot touch the cached members.
  static CString text(LUM_CPreferences &section, const char *key, const char *defaultValue, bool store = true);
  static void setText(LUM_CPreferences &section, const char *key, const CString &value);
  static bool flag(LUM_CPreferences &section, const char *key, const char *defaultValue);
  static void setFlag(LUM_CPreferences &section, const char *key, bool value);
  static int number(LUM_CPreferences &section, const char *key, const char *defaultValue);
  static void setNumber(LUM_CPreferences &section, const char *key, int value);
  // The arguments run key, default, result for the first value and then again for the second. Both
  // results are ints, so swapped references would compile and silently exchange, say, left and
  // top.
  static void pair(LUM_CPreferences &section, const char *keyA, const char *defaultA, int &a, const char *keyB,
                   const char *defaultB, int &b);
  static void setPair(LUM_CPreferences &section, const char *keyA, int a, const char *keyB, int b);
  // A page is hidden by the exact text "1" alone. A missing key reads as "0" and the page stays
  // visible, and so it does for a text such as "true" or "01".
  bool hide(const char *key) { return text(*m_optionPanes, key, "0", false) == "1"; }
  // The caller owns the section it gets back; the object keeps one per member below.
  std::unique_ptr<LUM_CPreferences> openSection(const char *name) const;

  // The inline getters dereference these pointers without a test, so each must be set before the
  // object is handed out. They are declared ahead of the cached values, and members are
  // initialised in declaration order, so an initialiser of a cached value may read from an open
  // section. Keep that order.
  std::unique_ptr<LUM_CPreferences> m_general, m_chs, m_vren, m_winPos, m_security, m_optionPanes;
  bool m_bLogFileEnabled, m_bDFE, m_bRemoteConnect, m_bDUC, m_bInternetWarningEnabled, m_bDONLS, m_bDSCTAF,
      m_bChatTimestamps, m_bChatPasteButton, m_bDialogsOnTop, m_bCheckXPFirewall, m_bPromptFwIcsService;
  unsigned int m_uLogFileTraceMask, m_uLogFileMaxKiloBytes, m_uLogFileHistory;

  static CAppPreferences *s_pInstance;
  // Belongs to the class and not to an instance, so a clock fixed by one test stays in force, even
  // across release(), until it is set back to null.
  static LUM_CTime (*s_clock)();
};
