// Printer shares: switches a printer's shared attribute together with its share name (over the
// printer records of win32_share.h). No state of its own.
#pragma once

#include "LUM_CString.h"

enum {
  CPrinterSharing_ALREADY_SHARED = 3105,
  CPrinterSharing_PRINTER_FAILED = 3109,
  CPrinterSharing_SHARED_ELSEWHERE = 3110,
  CPrinterSharing_REMOVE_FAILED = 3111
};

class CPrinterSharing {
public:
  static int sharePrinter(const LUM_CString &shareName, const LUM_CString &printerName);
  // The share name is only traced.
  static int removeSharedPrinter(const LUM_CString &shareName, const LUM_CString &printerName);
};
