// The GUI utilities that read the desktop client engine's preferences: the program that
// links them links the engine too.
#include "GUIUtil.h"

#include "CAppPreferences.h"

CString getBrandCodeText() { return CAppPreferences::getInstance()->getOEM(); }

CString buildWebPageQuery(LPCTSTR format) {
  return fillInserts(CString(format ? format : TEXT("")),
                     {CString(), getVersionText(), getOSCodeText(), getBrandCodeText(), CString()});
}
