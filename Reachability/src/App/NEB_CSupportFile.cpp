#include "NEB_CSupportFile.h"

#include <cstring>

#include "LUM_CFile.h"
#include "NEB_CTestManager.h"

int NEB_CSupportFile::write(const LUM_CString &path) {
  LUM_CFile file;
  if (file.openCreateNew(path) != 0)
    return 0;
  LUM_CString text;
  {
    // Reads the settings and this device's names and addresses; logs nothing.
    NEB_CTestManager manager(nullptr, false);
    text = manager.getSystemInfoText();
  }
  auto bytes = text.mb_str();
  const char *chars = bytes;
  // A file cut short is no support file: the client hears that it failed.
  int written = file.write(chars, static_cast<long>(std::strlen(chars))) == 0 ? 1 : 0;
  if (file.close() != 0)
    written = 0;
  return written;
}
