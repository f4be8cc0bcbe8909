// Stand-ins for the conversation, sharing and calendar windows: hidden windows that print each
// call the engine makes ("gui <class>(<key>)::<call> <values>") and, like the real windows,
// tell the engine when they close and delete themselves after their last message.
#include "FakeGui.h"

#include "CAppEngine.h"
#include "CCalendarManager.h"
#include "CGSI.h"
#include "CfrmSharedFiles.h"
#include "CfrmSharedPrinter.h"
#include "GUI_Utils.h"
#include "NEB_CWhiteboard.h"

#include <cstdio>
#include <sstream>


// The class layer's lists walk only through a mutable GetNext.
template <class List> static List &walk(const List &list) { return const_cast<List &>(list); }

namespace {
std::string text(const CString &value) {
  std::string out = static_cast<LPCTSTR>(value);
  for (char &c : out)
    if (c == '\n')
      c = '|';
  return out;
}
std::string user(const CUserInfo &info) { return std::to_string(info.m_nUserId) + " " + text(info.m_strName); }
void line(const std::string &who, const std::string &call, const std::string &values = std::string()) {
  fakegui::print("gui " + who + "::" + call + (values.empty() ? "" : " " + values));
}
BOOL hidden(CWnd *window, const char *title, int width, int height) {
  return window->CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP, 0, 0, width, height, nullptr, nullptr);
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

// ---- shared folders and printers ----
CfrmSharedFiles::CfrmSharedFiles(CUIScheme *, const CString *) {}
static std::string shared(const CUserInfo &peer) { return "CfrmSharedFiles(" + std::to_string(peer.m_nUserId) + ")"; }
BOOL CfrmSharedFiles::create(CAppEngine *engine, const CUserInfo &peer) {
  m_pEngine = engine;
  m_peer = peer;
  line(shared(m_peer), "create", text(peer.m_strName));
  return hidden(this, "Shared Files", 615, 400);
}
void CfrmSharedFiles::show(int command) {
  line(shared(m_peer), "show", std::to_string(command));
  ShowWindow(command);
}
void CfrmSharedFiles::onFolderContents(const CString &folder,
                                       const CList<CFileAttributes, const CFileAttributes &> &entries, BYTE writeable) {
  std::string names;
  for (POSITION at = entries.GetHeadPosition(); at != nullptr;) {
    const CFileAttributes &entry = walk(entries).GetNext(at);
    names += " [" + text(entry.m_strName) + " " + std::to_string(entry.m_uSize) + " " +
             std::to_string(int(entry.m_bIsDir)) + "]";
  }
  line(shared(m_peer), "onFolderContents", text(folder) + " " + std::to_string(writeable) + names);
}
void CfrmSharedFiles::onListProgress(LPARAM progress) {
  line(shared(m_peer), "onListProgress", std::to_string(progress));
}
void CfrmSharedFiles::onFolderMissing(const CString &folder) { line(shared(m_peer), "onFolderMissing", text(folder)); }
void CfrmSharedFiles::onNoPermission() { line(shared(m_peer), "onNoPermission"); }
void CfrmSharedFiles::onListReset() { line(shared(m_peer), "onListReset"); }
void CfrmSharedFiles::PostNcDestroy() {
  if (m_pEngine != nullptr)
    m_pEngine->closeSharedFilesWindow(m_hWnd, UINT(m_peer.m_nUserId), 0, 0, 615, 400);
  delete this;
}

CfrmSharedPrinter::CfrmSharedPrinter(CAppEngine *engine, CUIScheme *, const CString *) : m_pEngine(engine) {}
BOOL CfrmSharedPrinter::create(const CUserInfo &peer) {
  line("CfrmSharedPrinter", "create", user(peer));
  return hidden(this, "Printer Sharing", 400, 300);
}
void CfrmSharedPrinter::PostNcDestroy() { delete this; }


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

// ---- calendar ----
// The calendar window asks for a fortnight from today once the session started.
CCalendarManager::CCalendarManager(CUIScheme *, CAppEngine *engine, CGSI *gsi, CPagerManager *)
    : m_pEngine(engine), m_pGSI(gsi) {}
CCalendarManager::~CCalendarManager() {
  if (m_pWindow != nullptr && ::IsWindow(m_pWindow->GetSafeHwnd()))
    m_pWindow->DestroyWindow();
  delete m_pWindow;
}
void CCalendarManager::onStartSessionResult(WPARAM result) {
  line("CCalendarManager", "onStartSessionResult", std::to_string(result));
  if (m_pGSI == nullptr)
    return;
  SYSTEMTIME start{}, end{};
  GetLocalTime(&start);
  start.wHour = start.wMinute = start.wSecond = start.wMilliseconds = 0;
  FILETIME at{};
  SystemTimeToFileTime(&start, &at);
  unsigned long long ticks = (static_cast<unsigned long long>(at.dwHighDateTime) << 32 | at.dwLowDateTime) +
                             14ull * 24 * 3600 * 10000000ull;
  at.dwLowDateTime = DWORD(ticks);
  at.dwHighDateTime = DWORD(ticks >> 32);
  FileTimeToSystemTime(&at, &end);
  m_pGSI->requestFreeBusyTime(start, end);
}
void CCalendarManager::onQueryReply(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments) {
  std::ostringstream out;
  out << peer;
  for (POSITION at = appointments.GetHeadPosition(); at != nullptr;) {
    const CPDSAppInfo &busy = walk(appointments).GetNext(at);
    char span[64];
    std::snprintf(span, sizeof span, " [%04d-%02d-%02d %02d:%02d-%02d:%02d %d]", busy.m_starts.wYear,
                  busy.m_starts.wMonth, busy.m_starts.wDay, busy.m_starts.wHour, busy.m_starts.wMinute,
                  busy.m_ends.wHour, busy.m_ends.wMinute, int(busy.m_eStatus));
    out << span;
  }
  line("CCalendarManager", "onQueryReply", out.str());
}
void CCalendarManager::onRequestFailed(UINT peer, int reason) {
  line("CCalendarManager", "onRequestFailed", std::to_string(peer) + " " + std::to_string(reason));
}
void CCalendarManager::onMeetingRequest(UINT peer, UINT appointment, const NEB_PDS_TMeetingRequest &) {
  line("CCalendarManager", "onMeetingRequest", std::to_string(peer) + " " + std::to_string(appointment));
}
void CCalendarManager::onMeetingReply(UINT peer, UINT reply, const NEB_PDS_TMeetingRequest &) {
  line("CCalendarManager", "onMeetingReply", std::to_string(peer) + " " + std::to_string(reply));
}
void CCalendarManager::forwardToCalendar(const SYSTEMTIME &, const SYSTEMTIME &, int flag) {
  line("CCalendarManager", "forwardToCalendar", std::to_string(flag));
}
CWnd *CCalendarManager::openCalendar(const CUserInfoList &users, const CList<UINT, UINT> &ids, int, int, int, int) {
  std::string names;
  for (POSITION at = users.GetHeadPosition(); at != nullptr;)
    names += " " + user(walk(users).GetNext(at));
  line("CCalendarManager", "openCalendar", std::to_string(ids.GetCount()) + names);
  if (m_pWindow == nullptr) {
    m_pWindow = new CWnd;
    hidden(m_pWindow, "Calendar Sharing", 400, 300);
  }
  if (m_pGSI != nullptr)
    m_pGSI->startNewCalendarSession(ids);
  return m_pWindow;
}
