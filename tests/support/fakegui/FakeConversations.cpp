// Stand-ins for the whiteboard tool, which prints each event the engine hands it ("gui
// <class>(<key>)::<call> <values>"), and for the control library's link finder.
#include "FakeGui.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "GUI_Utils.h"
#include "NEB_CWhiteboard.h"

#include <cstdio>
#include <sstream>


namespace {
void line(const std::string &who, const std::string &call, const std::string &values = std::string()) {
  fakegui::print("gui " + who + "::" + call + (values.empty() ? "" : " " + values));
}
} // namespace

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

// ---- whiteboard ----
NEB_CWhiteboard *NEB_CWhiteboard::getInstance() {
  static NEB_CWhiteboard s_whiteboard;
  return &s_whiteboard;
}
void NEB_CWhiteboard::onEvent(const CWBSEventRecord &record) {
  std::ostringstream out;
  out << record.hChatSession << " type=" << int(record.eType) << " user=" << record.hUser << " page=" << record.hPage
      << " action=" << record.hAction << " data=";
  for (unsigned i = 0; i < record.uActionDataBytes && record.pActionData != nullptr; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", record.pActionData[i]);
    out << hex;
  }
  line("NEB_CWhiteboard", "onEvent", out.str());
}

