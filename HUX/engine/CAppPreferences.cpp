/*
 * Holds the client's settings as text in named sections of a preference store and turns them into
 * flags, numbers, dates and toolbar entries. One shared object, made on first use, opens its
 * standing sections in the constructor and reads the start-up settings into members there; the
 * getters below go to the store at each call. Reads pass through text and writes through setText,
 * with the flag, number and pair helpers built on top. The replication cutoff is more than a
 * lookup: asking for it can also move it and write it back.
 */
#include "CAppPreferences.h"

#include "CGSI.h"
#include "LUM_CApp.h"

#include <cstdio>
#include <cstdlib>
#include <new>

CAppPreferences *CAppPreferences::s_pInstance = nullptr;
LUM_CTime (*CAppPreferences::s_clock)() = nullptr;

// Replaces the time source behind now(), and with it the cutoff calculation. A null pointer brings
// back the system clock.
void CAppPreferences::setClockForTests(LUM_CTime (*clock)()) { s_clock = clock; }

LUM_CTime CAppPreferences::now() { return s_clock != nullptr ? s_clock() : LUM_CTime::GetCurrentTime(); }

// Returns null if the object itself cannot be allocated.
CAppPreferences *CAppPreferences::getInstance() {
  if (s_pInstance == nullptr)
    s_pInstance = new (std::nothrow) CAppPreferences();
  return s_pInstance;
}

// The shared pointer is cleared before the delete, so it does not point at an object under
// destruction. A second call deletes null, which does nothing, and a later getInstance builds a
// new object that reads the store afresh.
void CAppPreferences::release() {
  CAppPreferences *instance = s_pInstance;
  s_pInstance = nullptr;
  delete instance;
}

// Sections are opened under the name LUM_CApp supplies for the application and instance. The
// caller owns the result.
std::unique_ptr<LUM_CPreferences> CAppPreferences::openSection(const char *name) const {
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  return std::make_unique<LUM_CPreferences>(static_cast<const TCHAR *>(application), name, "");
}

CAppPreferences::CAppPreferences()
    : m_general(openSection("General")), m_chs(openSection("CHS")), m_vren(openSection("VREN")),
      m_winPos(openSection("WinPos")), m_security(openSection("Security")), m_optionPanes(openSection("OptionPanes")) {
  LUM_CPreferences &general = *m_general;
  m_bLogFileEnabled = flag(general, "LogFileEnabled", "0");
  // The mask is read as hexadecimal, so a stored "10" means 16, while the size and history below
  // are decimal.
  m_uLogFileTraceMask = unsigned(std::strtoul(text(general, "LogFileTraceMask", "0"), nullptr, 16));
  m_uLogFileMaxKiloBytes = unsigned(std::strtoul(text(general, "LogFileMaxKiloBytes", "250"), nullptr, 10));
  m_uLogFileHistory = unsigned(std::strtoul(text(general, "LogFileHistory", "1"), nullptr, 10));
  m_bDFE = flag(general, "DFE", "0");
  m_bRemoteConnect = flag(general, "RemoteConnect", "0");
  m_bDUC = flag(general, "DUC", "1");
  m_bInternetWarningEnabled = flag(general, "InternetWarningEnabled", "1");
  // This member and m_bDSCTAF are true when the stored text is "0", the reverse of the flags
  // around them.
  m_bDONLS = text(general, "DONLS", "0") == "0";
  m_bDSCTAF = text(general, "DSCTAF", "0") == "0";
  m_bChatTimestamps = flag(general, "ChatTimestampsEnabled", "1");
  m_bChatPasteButton = flag(general, "ChatShowPasteButton", "0");
  m_bDialogsOnTop = flag(general, "DialogsOnTop", "0");
  // Anything except "0" turns this on, whereas flag accepts only "1". A stored "yes" is therefore
  // true here and false for the settings read through flag.
  m_bCheckXPFirewall = text(general, "CheckXPFirewall", "1") != "0";
  m_bPromptFwIcsService = text(general, "PromptFwIcsService", "1") != "0";
}

// The sections go in the reverse order of opening.
CAppPreferences::~CAppPreferences() {
  m_optionPanes.reset();
  m_security.reset();
  m_winPos.reset();
  m_vren.reset();
  m_chs.reset();
  m_general.reset();
}

CString CAppPreferences::text(LUM_CPreferences &section, const char *key, const char *defaultValue, bool store) {
  LUM_CString value = section.getPreference(key, LUM_CString(defaultValue), store);
  return CString(static_cast<const TCHAR *>(value));
}

void CAppPreferences::setText(LUM_CPreferences &section, const char *key, const CString &value) {
  section.setPreference(key, LUM_CString(static_cast<LPCTSTR>(value)));
}

// The comparison is with the exact text, so "01" or "true" reads as false.
bool CAppPreferences::flag(LUM_CPreferences &section, const char *key, const char *defaultValue) {
  return text(section, key, defaultValue) == "1";
}

void CAppPreferences::setFlag(LUM_CPreferences &section, const char *key, bool value) {
  setText(section, key, value ? "1" : "0");
}

// The default stands in for a missing value, not for an unreadable one: strtol gives 12 for "12px"
// and 0 for "abc".
int CAppPreferences::number(LUM_CPreferences &section, const char *key, const char *defaultValue) {
  return int(std::strtol(text(section, key, defaultValue), nullptr, 10));
}

void CAppPreferences::setNumber(LUM_CPreferences &section, const char *key, int value) {
  CString textValue;
  textValue.Format("%d", value);
  setText(section, key, textValue);
}

void CAppPreferences::pair(LUM_CPreferences &section, const char *keyA, const char *defaultA, int &a,
                           const char *keyB, const char *defaultB, int &b) {
  a = number(section, keyA, defaultA);
  b = number(section, keyB, defaultB);
}

void CAppPreferences::setPair(LUM_CPreferences &section, const char *keyA, int a, const char *keyB, int b) {
  setNumber(section, keyA, a);
  setNumber(section, keyB, b);
}

// Only the store changes; m_bCheckXPFirewall keeps the value read at construction.
void CAppPreferences::setCheckXPFirewall(bool value) { setFlag(*m_general, "CheckXPFirewall", value); }

// The prompt is not offered again in this process, whatever was stored.
void CAppPreferences::setPromptFwIcsService(bool value) {
  setFlag(*m_general, "PromptFwIcsService", value);
  m_bPromptFwIcsService = false;
}

int CAppPreferences::getEnforceRemoteUserDisplayName() {
  // The names match in any letter case. The default "None" and unknown text both give 0.
  CString value = text(*m_general, "EnforceRemoteUserDisplayName", "None");
  if (value.CompareNoCase("Notes") == 0)
    return 1;
  if (value.CompareNoCase("CertificateName") == 0)
    return 2;
  return 0;
}

bool CAppPreferences::getLastNoDiscoveryWarning(int &year, int &month, int &day) {
  // A lone dash stands for no date stored yet.
  CString value = text(*m_general, "LastNoDiscoveryWarning", "-");
  if (value == "-")
    return false;
  // The text is split by width: "20240305" gives 2024, 3 and 5. On false some of the outputs may
  // already have been written, so the caller must not use them.
  return std::sscanf(value, "%04d%02d%02d", &year, &month, &day) == 3;
}

void CAppPreferences::setLastNoDiscoveryWarning(int year, int month, int day) {
  CString value;
  // The zero padding is needed because the reader splits at fixed widths; without it 5 March would
  // be stored as "35".
  value.Format("%04d%02d%02d", year, month, day);
  setText(*m_general, "LastNoDiscoveryWarning", value);
}

void CAppPreferences::setMMS_DisplaySetting(int value) {
  setNumber(*m_general, "MMS_DisplaySetting", value);
  // the facade while it lives: a page's Apply after shutdown makes no new one
  CGSI *facade = CGSI::existing();
  if (facade != nullptr)
    facade->setPreferredNameType(static_cast<LUM_MMS_ENameType>(value));
}

int CAppPreferences::getNORS_ModeSetting() {
  int mode = number(*m_general, "NORS_ModeSetting", "-1");
  // Only 1 and 2 pass through. The default -1 and other numbers become 0, the same set of values
  // the setter writes.
  return mode == 1 || mode == 2 ? mode : 0;
}

void CAppPreferences::setNORS_ModeSetting(int value) {
  setText(*m_general, "NORS_ModeSetting", value == 1 ? "1" : value == 2 ? "2" : "0");
}

bool CAppPreferences::getNORSAutoUpdateCutoffTime() {
  std::unique_ptr<LUM_CPreferences> nors = openSection("NORS");
  return text(*nors, "AutoUpdateCutoffTime", "0") != "0";
}

void CAppPreferences::getToolBarItems(CArray<ToolBarItem *, ToolBarItem *> &items) {
  // The array owns its items, so the old ones are deleted first. The caller releases the new ones
  // with freeToolBarItems.
  freeToolBarItems(items);
  for (unsigned int n = 0; n <= 99; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s\\%u", "ToolBarItems", n);
    std::unique_ptr<LUM_CPreferences> section = openSection(name);
    auto *item = new ToolBarItem;
    item->m_strLabel = text(*section, "Label", "", false);
    item->m_strIcon = text(*section, "Icon", "", false);
    item->m_strToolTip = text(*section, "ToolTip", "", false);
    item->m_strCommand = text(*section, "Command", "", false);
    // An entry needs a label or an icon to be listed. One with only a tooltip or command is
    // skipped and the scan goes on, but a wholly empty section ends it. If section 1 has just a
    // command and section 3 is empty, the result is items 0 and 2.
    if (item->m_strLabel.IsEmpty() && item->m_strIcon.IsEmpty()) {
      bool last = item->m_strToolTip.IsEmpty() && item->m_strCommand.IsEmpty();
      delete item;
      if (last)
        return;
      continue;
    }
    items.Add(item);
  }
}

void CAppPreferences::freeToolBarItems(CArray<ToolBarItem *, ToolBarItem *> &items) {
  for (INT_PTR i = 0; i < items.GetSize(); ++i)
    delete items[i];
  items.RemoveAll();
}

namespace {
// The given local hour and minute on the local date of `day`.
LUM_CTime atLocalTime(const LUM_CTime &day, int hour, int minute) {
  // Going through local calendar fields makes the hour a wall-clock hour, whatever the daylight
  // saving offset is on that date.
  SYSTEMTIME local{};
  day.GetLocalTime(local);
  local.wHour = WORD(hour);
  local.wMinute = WORD(minute);
  local.wSecond = 0;
  local.wMilliseconds = 0;
  LUM_CTime moment;
  moment.SetLocalTime(local);
  return moment;
}

// The latest daily cutoff that has passed: before the cutoff hour that is yesterday's. Going back
// from noon keeps a day that daylight saving shortens on the right date.
LUM_CTime lastPassedCutoff(const LUM_CTime &now, const LUM_CTime &todaysCutoff, int hour, int minute) {
  // A cutoff equal to the current moment counts as passed.
  if (todaysCutoff <= now)
    return todaysCutoff;
  // At 05:00 on 10 June with a 06:00 cutoff, noon on 10 June less 24 hours is noon on 9 June, and
  // the result is 06:00 on 9 June. A clock change moves that noon by an hour or so, which stays
  // within the same date.
  return atLocalTime(atLocalTime(now, 12, 0) - LUM_CTimeSpan(1, 0, 0, 0, 0), hour, minute);
}
} // namespace

LUM_CTime CAppPreferences::getNorsCutoffTime() {
  LUM_CTime now = CAppPreferences::now();
  int hour = 0, minute = 0;
  // Text that does not parse leaves both at 0, which makes midnight the cutoff.
  std::sscanf(text(*m_general, "NORS LRT Default", "06:00"), "%d:%d", &hour, &minute);
  const LUM_CTime todaysCutoff = atLocalTime(now, hour, minute);
  CString today = static_cast<const TCHAR *>(now.GetDateString());
  if (!getNORSAutoUpdateCutoffTime()) {
    CString updated = text(*m_general, "NorsCutoffUpdateDate", "");
    if (now > todaysCutoff && updated != today) {
      // The date mark limits this to once a day, so a cutoff set later on the same day is not
      // overwritten by the next call.
      setText(*m_general, "NorsCutoffUpdateDate", today);
      setNorsCutoffTime(todaysCutoff);
    }
  }
  CString stored = text(*m_general, "NorsCutoffTime", static_cast<const TCHAR *>(todaysCutoff.Serialize()));
  LUM_CTime cutoff;
  // This also catches the default just supplied: with nothing stored and the time before the
  // cutoff hour, today's cutoff is still ahead. The comparison is reached only when Deserialize
  // succeeded.
  if (!cutoff.Deserialize(LUM_CString(static_cast<LPCTSTR>(stored))) || cutoff > now) {
    // A replicate-since moment in the future would replicate nothing and the settings dialog
    // refuses it, so before the cutoff hour the day before's stands in.
    cutoff = lastPassedCutoff(now, todaysCutoff, hour, minute);
    setNorsCutoffTime(cutoff);
  }
  return cutoff;
}

void CAppPreferences::setNorsCutoffTime(const LUM_CTime &time) {
  setText(*m_general, "NorsCutoffTime", static_cast<const TCHAR *>(time.Serialize()));
}

int CAppPreferences::getChatWndSplitterNS() {
  int width = 0, height = 0;
  getChatWndSize(width, height);
  // The default splitter position leaves a fixed height below it, larger in ink mode: a window 500
  // high gives 324, or 234 with ink. A stored position takes precedence over it.
  int below = getCHS_InkMode() ? 266 : 176;
  CString defaultValue;
  defaultValue.Format("%d", height - below);
  return number(*m_winPos, "ChatWndSplitterNS", defaultValue);
}
