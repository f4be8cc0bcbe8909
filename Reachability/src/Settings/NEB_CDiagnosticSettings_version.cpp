// The version text from the program's version resource, read through the window layer.
#include "NEB_CDiagnosticSettings.h"

#include <vector>

#include "win32_res.h"

LUM_CString NEB_CDiagnosticSettings::versionText(const LUM_CString &programPath) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(programPath.c_str(), &handle);
  // With size 0 the block is empty; the size test below comes first, so no call then uses its
  // data.
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (size == 0 || !GetFileVersionInfo(programPath.c_str(), handle, size, block.data()) ||
      !VerQueryValue(block.data(), _T("\\"), reinterpret_cast<LPVOID *>(&fixed), &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO))
    return LUM_CString(_T("Version and build unavailable"));
  LUM_CString text;
  text.sprintf(_T("Version %d.%d.%d.%d"), HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
               HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  return text;
}
