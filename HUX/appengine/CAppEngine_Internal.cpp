/*
 * Supplies the engine's sources with string-table texts, fills in their inserts, passes traces and
 * reports to the global error handler and decides which targets may be opened. The engineFormat
 * that takes an id loads the text through engineString and leaves the parsing to the other
 * overload. Traces and reports are dropped while no error handler is set, and traces also when
 * their mask is switched off. The functions keep no state between calls.
 */
#include "CAppEngine_Internal.h"

#include "CfrmInternetConnect.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

CString engineString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Copies the text character by character and replaces each marker as it meets it. With the single
// insert "Lab", "Delete %1!s! (100%%)" becomes "Delete Lab (100%)".
CString engineFormat(const CString &text, const std::vector<CString> &inserts) {
  std::string in = static_cast<LPCTSTR>(text), out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%' || i + 1 >= in.size()) {
      out += in[i];
      continue;
    }
    if (in[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t at = i + 1;
    int number = 0;
    // The bound keeps the number from overflowing: "%12345" is read as insert 123, and "45" stays
    // as text.
    while (at < in.size() && std::isdigit(static_cast<unsigned char>(in[at])) && number < 100)
      number = number * 10 + (in[at++] - '0');
    // A percent sign without a digit after it is plain text, so "50% off" comes through unchanged.
    if (at == i + 1) {
      out += in[i];
      continue;
    }
    // "!s!", "!d!" and the like only say how the insert is formatted; inserts come as text.
    if (at < in.size() && in[at] == '!') {
      size_t close = in.find('!', at + 1);
      if (close != std::string::npos)
        at = close + 1;
    }
    if (number >= 1 && size_t(number) <= inserts.size())
      out += static_cast<LPCTSTR>(inserts[size_t(number) - 1]);
    // at is the next unread character; the loop's own ++i makes up for the one taken off.
    i = at - 1;
  }
  return CString(out.c_str());
}

CString engineFormat(UINT id, const std::vector<CString> &inserts) { return engineFormat(engineString(id), inserts); }

CString engineNumber(long long value) { return CString(std::to_string(value).c_str()); }

CString engineFullAppName() {
  LUM_CString name;
  LUM_CApp::getInstance()->getFullAppName(name);
  return CString(static_cast<const TCHAR *>(name));
}

void engineTrace(const char *method, const char *text, unsigned int mask) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(mask, LUM_ETraceDirection_INFO, __FILE__, __LINE__, "CAppEngine", method,
                                         text);
}

void engineReport(const char *method, const char *text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportError(__FILE__, __LINE__, "CAppEngine", method, 0, 0, text, 0);
}

bool isOpenableTarget(const CString &target) {
  std::string text = static_cast<LPCTSTR>(target);
  if (text.empty())
    return false;
  if (text[0] == '/') {
    struct stat st;
    return stat(text.c_str(), &st) == 0;
  }
  std::string lowered;
  for (char c : text)
    lowered += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char *scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (lowered.rfind(scheme, 0) == 0 && lowered.size() > std::string(scheme).size())
      return true;
  return false;
}

void CfrmInternetConnectNotify(WPARAM available) { CfrmInternetConnect::onInternetAvailability(available); }

CString pathFileName(const CString &path) {
  // ReverseFind gives -1 when there is no separator, and Mid(0) then returns the whole name. For
  // "C:\in/a.txt" the positions are 2 and 5, so Mid(6) gives "a.txt".
  int at = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return path.Mid(at + 1);
}
