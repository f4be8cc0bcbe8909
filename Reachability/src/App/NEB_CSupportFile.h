// The support file a client asks the tool for: the system information text, UTF-8 with CR
// LF lines and no terminating zero, in a file created or emptied.
#pragma once

#include "LUM_CString.h"

class NEB_CSupportFile {
public:
  // 1 when the whole text was written, 0 when the file could not be opened or written.
  static int write(const LUM_CString &path);
};
