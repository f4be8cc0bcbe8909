#include "GUI_LinkAddress.h"

namespace gui {

bool linkAddress(const CString &shown, CString &address) {
  CString start = shown.Left(8);
  start.MakeLower();
  const CString target = start.Find(TEXT("www.")) == 0 ? CString(TEXT("http://")) + shown : shown;
  CString scheme = target.Left(8);
  scheme.MakeLower();
  for (LPCTSTR allowed : {TEXT("http://"), TEXT("https://"), TEXT("ftp://"), TEXT("mailto:")})
    if (scheme.Find(allowed) == 0) {
      address = target;
      return true;
    }
  return false;
}

} // namespace gui
