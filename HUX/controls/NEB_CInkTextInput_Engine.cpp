// The ink pane's question to the engine: the own member record's device type, a pen or tablet
// on the display, and the user's ink preference (the program that links this links the engine).
#include "NEB_CInkTextInput.h"

#include "CAppPreferences.h"
#include "CGSI.h"

#include <windows.h>

bool NEB_CInkTextInput::inkAllowed() {
  OSVERSIONINFO version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!::GetVersionEx(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 5)
    return false;
  LUM_MMS_TUserInfo me{};
  CGSI *gsi = CGSI::getInstance();
  if (!gsi || !gsi->getUserInfo(me)) return false;
  return me.eDeviceType == LUM_MMS_EDeviceType_TABLETPC || InkPenDevicePresent() ||
         CAppPreferences::getInstance()->getEnableInkServices();
}
