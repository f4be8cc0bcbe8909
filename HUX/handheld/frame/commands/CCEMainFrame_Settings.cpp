// The frame's preferences, the start-up shortcut, the security state the membership service
// reports, and the client's log file.
#include "CCEMainFrame.h"

#include "CEFrameCommandsInternal.h"
#include "CEResource.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "aygshell.h"
#include "wince.h"

namespace cecommands {

namespace {
// A null section gives back the fallback, so callers get a string in every case and need no check
// of their own.
CString read(LUM_CPreferences *section, LPCTSTR key, LPCTSTR fallback) {
  if (section == nullptr) return CString(fallback);
  return CString(static_cast<const TCHAR *>(section->getPreference(key, LUM_CString(fallback), false)));
}
} // namespace

CString generalText(LPCTSTR key, LPCTSTR fallback) {
  return read(CCEUIContext::instance().m_pPrefGeneral.get(), key, fallback);
}
CString securityText(LPCTSTR key, LPCTSTR fallback) {
  return read(CCEUIContext::instance().m_pPrefSecurity.get(), key, fallback);
}
// Without a General section the value is dropped silently, and the caller gets no sign that
// nothing was stored.
void setGeneralText(LPCTSTR key, const CString &value) {
  if (LUM_CPreferences *general = CCEUIContext::instance().m_pPrefGeneral.get())
    general->setPreference(key, LUM_CString(static_cast<LPCTSTR>(value)));
}

} // namespace cecommands

using namespace cecommands;

namespace {

// Reads the digits in base 10. The trace mask does not come through here, because its text is
// hexadecimal.
unsigned long decimal(const CString &value) { return LUM_CString(static_cast<LPCTSTR>(value)).getUnsignedLong(10); }

// The program the start-up shortcut runs: the launcher beside the client, which starts it in
// the device's home.
CString launcherPath() {
  CString path = CCEUIContext::getProgramFolder();
  // The empty test must come first, since an empty path would otherwise be indexed at -1. The
  // separator is added only when it is not there yet: "/opt/x" becomes "/opt/x/", and "/opt/x/"
  // stays as it is.
  if (path.IsEmpty() || path[path.GetLength() - 1] != TEXT('/')) path += TEXT("/");
  return path + TEXT("marvane-handheld");
}

} // namespace

// Each read carries its own default for a key that cannot be read. isOn accepts exactly "1", so
// other stored text such as "true" or "yes" reads as off. The start-up flag must be in the context
// before updateStartupShortcut runs, because the shortcut is rebuilt from that flag.
void CCEMainFrame::loadPreferences() {
  CCEUIContext &context = CCEUIContext::instance();
  context.m_bLaunchAtStartup = isOn(generalText(TEXT("LaunchAtStartup"), TEXT("0")));
  context.m_bStartMinimised = isOn(generalText(TEXT("StartMinFlag"), TEXT("0")));
  context.m_bSound = isOn(generalText(TEXT("SoundFlag"), TEXT("1")));
  context.m_bPageOutsideApp = isOn(generalText(TEXT("Page Outside App"), TEXT("1")));
  context.m_bRoomsEnabled = isOn(generalText(TEXT("MMS_EnableNetworks"), TEXT("0")));
  // Letter case does not matter here: "certificatename" also selects rule 2, and other text gives
  // rule 0.
  const bool certificateName =
      generalText(TEXT("EnforceRemoteUserDisplayName"), TEXT("None")).CompareNoCase(TEXT("CertificateName")) == 0;
  context.m_nDisplayNameRule = certificateName ? 2 : 0;
  context.m_nDisplayNameSetting = int(decimal(generalText(TEXT("MMS_DisplaySetting"), TEXT("0"))));
  // Rule 2 overrides the stored choice, so this must follow the read above. A stored "1" becomes 3
  // under rule 2 and stays 1 under rule 0.
  if (context.m_nDisplayNameRule == 2) context.m_nDisplayNameSetting = 3;
  context.m_bLogFileEnabled = isOn(generalText(TEXT("LogFileEnabled"), TEXT("0")));
  context.m_bRemoteConnect = isOn(generalText(TEXT("DFE"), TEXT("0")));
  context.m_nLogFileHistory = decimal(generalText(TEXT("LogFileHistory"), TEXT("1")));
  context.m_nLogFileMaxKiloBytes = decimal(generalText(TEXT("LogFileMaxKiloBytes"), TEXT("250")));
  // The mask is parsed in base 16: a stored "10" means 16 and "FF" means 255.
  context.m_nLogFileTraceMask =
      LUM_CString(static_cast<LPCTSTR>(generalText(TEXT("LogFileTraceMask"), TEXT("0")))).getUnsignedLong(16);
  context.m_bEmailSupportOff = isOn(generalText(TEXT("EnforceEmailSupportOff"), TEXT("0")));
  updateStartupShortcut();
}

void CCEMainFrame::savePreferences() {
  const CCEUIContext &context = CCEUIContext::instance();
  const auto flag = [](bool on) { return CString(on ? TEXT("1") : TEXT("0")); };
  setGeneralText(TEXT("LaunchAtStartup"), flag(context.m_bLaunchAtStartup));
  // The shortcut follows the flag in the context, so it changes as soon as the preferences are
  // saved and does not wait for the next start.
  updateStartupShortcut();
  setGeneralText(TEXT("StartMinFlag"), flag(context.m_bStartMinimised));
  setGeneralText(TEXT("SoundFlag"), flag(context.m_bSound));
  setGeneralText(TEXT("Page Outside App"), flag(context.m_bPageOutsideApp));
  setGeneralText(TEXT("MMS_EnableNetworks"), flag(context.m_bRoomsEnabled));
  setGeneralText(TEXT("DFE"), flag(context.m_bRemoteConnect));
  CString setting;
  setting.Format(TEXT("%d"), context.m_nDisplayNameSetting);
  setGeneralText(TEXT("MMS_DisplaySetting"), setting);
}

void CCEMainFrame::updateStartupShortcut() {
  const CString shortcut = text(IDS_CE_STARTUP_SHORTCUT);
  // The old shortcut goes whatever the flag says. Switching the setting off is therefore this
  // delete alone, and switching it on writes a fresh link to the current launcher path.
  if (::GetFileAttributesW(shortcut) != INVALID_FILE_ATTRIBUTES) ::DeleteFileW(shortcut);
  if (!CCEUIContext::instance().m_bLaunchAtStartup) return;
  CString target = launcherPath();
  ::SHCreateShortcut(const_cast<LPWSTR>(static_cast<LPCWSTR>(shortcut)), const_cast<LPWSTR>(static_cast<LPCWSTR>(target)));
}

// Run this after loadPreferences: it corrects the display-name setting which that method fills in,
// and a later load would undo the correction.
void CCEMainFrame::loadSecurityPreferences() {
  CCEUIContext &context = CCEUIContext::instance();
  char installed = 0, high = 0;
  if (m_pMMS != nullptr) {
    // A result other than S_OK counts as "no", whatever the call left in the flag. With no
    // membership service both flags keep their initial 0.
    if (m_pMMS->isSecurityInstalled(&installed) != S_OK) installed = 0;
    if (m_pMMS->isHighSecurityEnabled(&high) != S_OK) high = 0;
  }
  context.m_bSecurityInstalled = installed != 0;
  context.m_bHighSecurityEnabled = high != 0;
  // Setting 3 holds only while security is installed. Without it the setting falls back to 0, even
  // where rule 2 forced the 3; other settings are left alone.
  if (!context.m_bSecurityInstalled && context.m_nDisplayNameSetting == 3) context.m_nDisplayNameSetting = 0;
  // When the key cannot be read, enforcement is on.
  context.m_bEnforceHighSecurity = isOn(securityText(TEXT("EnforceHighSecurity"), TEXT("1")));
  context.m_nCertificateLifetime = int(decimal(securityText(TEXT("CertificateLifetime"), TEXT("12"))));
}

void CCEMainFrame::openLogFile() {
  const CCEUIContext &context = CCEUIContext::instance();
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  // closeLogFile tests the same two conditions, so opening and closing stay paired as long as the
  // flag does not change in between.
  if (!context.m_bLogFileEnabled || handler == nullptr) return;
  CString path = context.getLogFolder();
  if (path.IsEmpty() || path[path.GetLength() - 1] != TEXT('/')) path += TEXT("/");
  LUM_CString name;
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getAppName(name);
  path += static_cast<const TCHAR *>(name);
  path += TEXT(".log");
  // The mask is set before the file is opened, so it already applies when the handler starts on
  // the new file.
  handler->setTraceMask(unsigned(context.m_nLogFileTraceMask));
  const unsigned long version = (unsigned long)(m_wProductVersion[0] & 0xFF) << 24 |
                                (unsigned long)(m_wProductVersion[1] & 0xFF) << 16 |
                                (unsigned long)(m_wProductVersion[2] & 0xFF) << 8;
  handler->openLogFile(LUM_CString(static_cast<LPCTSTR>(path)), name, version, m_wProductVersion[3],
                       unsigned(context.m_nLogFileMaxKiloBytes), unsigned(context.m_nLogFileHistory));
}

void CCEMainFrame::closeLogFile() {
  if (CCEUIContext::instance().m_bLogFileEnabled && LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->closeLogFile();
}
