#include "CPrinterSharing.h"

#include "NEB_PWS_Trace.h"

#include "win32_share.h"

#include <strings.h>

int CPrinterSharing::sharePrinter(const LUM_CString &shareName, const LUM_CString &printerName, uid_t owner) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "sharePrinter",
                LUM_CString(_T("Sharing printer, share name = '")) + shareName + _T("', printer path = '") +
                    printerName + _T("'"));
  win32::shares::PrinterRecord printer;
  DWORD result = win32::shares::getPrinter(printerName.c_str(), printer);
  if (result != ERROR_SUCCESS) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "sharePrinter",
                  LUM_CString(_T("OpenPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_PRINTER_FAILED;
  }
  if (printer.shared)
    return strcasecmp(printer.shareName.c_str(), shareName.c_str()) == 0 ? CPrinterSharing_ALREADY_SHARED
                                                                           : CPrinterSharing_SHARED_ELSEWHERE;
  printer.shared = true;
  printer.shareName = shareName.c_str();
  printer.owner = owner;
  return win32::shares::setPrinter(printer) == ERROR_SUCCESS ? 0 : CPrinterSharing_PRINTER_FAILED;
}

int CPrinterSharing::removeSharedPrinter(const LUM_CString &shareName, const LUM_CString &printerName) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                LUM_CString(_T("Removing shared printer, shareName = ")) + shareName + _T(", printer path = ") +
                    printerName);
  win32::shares::PrinterRecord printer;
  DWORD result = win32::shares::getPrinter(printerName.c_str(), printer);
  if (result != ERROR_SUCCESS) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  LUM_CString(_T("OpenPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_REMOVE_FAILED;
  }
  if (!printer.shared)
    return 0;
  printer.shared = false;
  printer.shareName.clear();
  printer.owner = 0;
  result = win32::shares::setPrinter(printer);
  if (result != ERROR_SUCCESS) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  LUM_CString(_T("SetPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_REMOVE_FAILED;
  }
  return 0;
}
