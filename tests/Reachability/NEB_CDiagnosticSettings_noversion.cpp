// The version text where no window layer reads version resources (the ThreadSanitizer
// variant of the library): what a program without a version resource shows.
#include "NEB_CDiagnosticSettings.h"

LUM_CString NEB_CDiagnosticSettings::versionText(const LUM_CString &) {
  return LUM_CString(_T("Version and build unavailable"));
}
