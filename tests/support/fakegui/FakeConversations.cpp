// Stand-in for the control library's link finder.
#include "FakeGui.h"

#include "GUI_Utils.h"

#include <string>

// ---- helper functions of the control library ----
void findHyperlinks(CString &out, const CString &in, int) {
  std::string result;
  for (char c : std::string(static_cast<LPCTSTR>(in))) {
    result += c;
    if (c == '^')
      result += '^';
  }
  out = result.c_str();
}
