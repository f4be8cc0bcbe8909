// marvane_ce_host: the handheld client as its tests drive it — the application object with its
// frame, the handheld services of its folder (registered into its device's hive as the installer
// does) and their middleware, on an offscreen 240 x 320 screen, over the stand-ins of the windows
// the frame names (tests/support/cefake). Standard output carries one line per event the frame
// hands its user list ("user id=<n> status=<s> device=<type> name=<UTF-8>"), each transfer status
// and each start of files got from a shared folder it takes ("fts status <transaction> <status>",
// "fts start <transaction> <sender> <files>"), each box it shows
// ("box <caption>: <text>"), "started" and "bye". Standard input takes one command a line, run on
// the window thread: the window lines both client hosts share ("ui window|click|type|text|rows|
// key|capture|answer|pagers", UiLines.h; a pager's line ends in its text), the stylus and the
// input panel ("ui tap|hold <hwnd> <x> <y>" at a client point, "ui sip up|down"), "ui pager
// <hwnd> <button>|timeout" (a pager's button or countdown), "ui view <index>" (the frame's lower pane),
// "ui screen <png>" (the whole screen, the shell's bars with it), "ui pane <id>" (the frame's pane
// of that control id: "pane <hwnd>"), "ui page <hwnd> <caption>" (a property sheet's page shown),
// "ui taprow <list> <row>" (a tap on a row's text), "ui active" (the active window: "active <hwnd>", a dialog whose
// title is drawn among them), "ui open <command code> <user>" (the frame's
// user command for that user: 4 shared folders, 16 shared web pages), "clock <ms>" (the layer's clock, which only this command moves), "gencert <user> <device> <days>"
// (the local certificate made through the membership service: "gencert <hresult>", "gencert
// none" before the service is there) and "quit". "ui rows" of a list control of the client
// prints "row <text> | <image> <state image> 0x<state>" per row. With CE_HOST_CERTIFICATE=<user
// name> in its environment the start-up check makes the device's local certificate (a security
// provider beside the program installs security). "userinfo <huid>" prints the membership
// service's record of a user on one line ("userinfo <hresult> <text>"); "ui control <hwnd> <id>
// [<id> ...]" the handle of a control found id by id below the window ("control <hwnd>", "control
// none"); "ui boxes" a line "msgbox <hwnd> <caption>|<text>" per open box of the client, then
// "boxes done" (a box's buttons are controls of their result ids). Built as marvane_ce_secure_host (the real security windows), it also takes "ui prompts"
// (a line "prompt <hwnd> <state> <transaction> <user>|<own words>|<peer's words>|<text>" per
// open authentication prompt, then "prompts done") and "keywords <n> <n> <n>" (the numbers as
// the prompts show them in words: "keywords <words>"). "ui at <x> <y>" names the window the
// stylus meets at that point of the screen, the point in its client area and its control id
// ("at <hwnd> <x> <y> <id>", "at none"); "ui drawn <hwnd> <id>" the text one of the client's buttons draws, cut with
// "..." where it has no room ("drawn <text>", "drawn none").
// "ui transcript <hwnd>" reads the view of marked-up text the window shows (itself, or the one
// among its children whose page is up: a chat page's transcript) as its reader sees it:
// "transcript <view>", "shown <text>" per line of its text, "link <first> <last> <x> <y> <text>"
// per link (its characters, the middle of its first piece in the view's client area and its
// text), then "transcript done". "ui enabled <hwnd> <id>" says whether that control takes input:
// "enabled <0|1>" ("enabled none" without it). "ui rect <hwnd> <id>" gives that control's place on
// the screen: "rect <left> <top> <right> <bottom> <visible 0|1>" ("rect none" without it).
// "ui calendar" prints the calendar pane as it shows: "calendar user <id>" per user of its
// selection, "calendar block <user> <state> <start>-<end>" per busy block of the grid's week in
// local time (2027-03-08T09:00-10:00), "calendar page <start> <end>" (the appointment page's
// times), "calendar bar <hwnd> <x> <y> ..." (the middle of each mode button in the bar, for "ui
// tap"), then "calendar done" ("calendar none" with no pane). Each text the pane's status line
// takes is printed as "calendar status <text>".
// "ui bar" prints the command bar's buttons ("barbutton <bar> <x> <y> <text>", then "bar done").
// "ui tab <sheet> <caption>" says where the stylus goes for a property sheet's page: "tab <tabs>
// <x> <y>" at its tab, in sight in the tab row, or "tab scroll <arrows> <x> <y>" at the row's arrow
// that brings it nearer ("tab none" without it). "ui pump" handles
// what the window thread has queued, the stylus's input among it, before it answers "pump done".
// "ui cursor" says whether the wait cursor shows: "cursor wait", "cursor other".
// "transfers" prints the transfer status page's lines, "transfer <id> <first>|<second>|<done>/<total>|
// <percent>|<status>|<countdown>" each, then "transfers done". Built as marvane_ce_commands_host, it runs
// the frame's real settings and commands (the Options sheet among them) in place of their
// stand-ins.
#include "CeFake.h"
#include "UiLines.h"
#include "CCEUserDirectory.h"
#include "CEMessages.h"
#include "NEB_CButton.h"
#include "NEB_CEdit.h"
#include "NEB_CListCtrl.h"
#include "NEB_CMessageBox.h"
#include "afxdlgs.h"
#include "commctrl.h"
#include "frame/CCEMainFrame.h"
#include "CCEPagerWnd.h"
#include "CCEUserCommand.h"
#include "CCECalendarSharingWnd.h"
#include "CEEventRecords.h"
#include "NEB_CMultiCtrl.h"
#include "frame/CQuillfenApp.h"
#include "CCEServiceActivityStrip.h"
#include "CCETransferStatusWnd.h"
#ifdef CE_HOST_SECURITY
#include "CCESecurityManagerWnd.h"
#include "CESecurityDialog.h"
#endif

#include "LUM_MMS_Types.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_string.h"
#include "win32_system.h"
#include "win32_ui.h"
#include "wince.h"

#include <cecmdbar.h>
#include <sipapi.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

CComModule _Module;

namespace {

std::mutex g_printLock;
void printLine(const std::string &line) {
  std::lock_guard<std::mutex> guard(g_printLock);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The handheld's services beside the program, registered into this device's hive.
void registerServices() {
  static const char *const services[] = {"LUM_MMS_CE", "NEB_VREN_CE", "LUM_FTS_CE", "LUM_CHS_CE",
                                         "LUM_IMS_CE", "NEB_PSS_CE",  "NEB_DBG_CE", "NEB_PDS_CE"};
  char program[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  std::string base(program, length > 0 ? size_t(length) : 0);
  base = base.substr(0, base.rfind('/') + 1);
  for (const char *service : services) {
    void *library = dlopen((base + service + ".so").c_str(), RTLD_NOW);
    if (library == nullptr) {
      printLine(std::string("error cannot load ") + service);
      continue;
    }
    if (auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")))
      registerServer();
    dlclose(library);
  }
}

DWORD g_uiThread = 0;

HWND frameWindow() {
  CWnd *main = AfxGetMainWnd();
  return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

// The boxes' answers, in order; a box with none queued is answered OK.
std::mutex g_boxLock;
std::deque<int> g_boxAnswers;

int nextBoxAnswer() {
  std::lock_guard<std::mutex> guard(g_boxLock);
  if (g_boxAnswers.empty())
    return IDOK;
  const int answer = g_boxAnswers.front();
  g_boxAnswers.pop_front();
  return answer;
}

// The layer's clock: still until a "clock" line moves it, so that timers fire when a test says.
std::atomic<DWORD> g_now{100000};

// The pager's picture as "picture=<width>x<height>@<x>,<y>" (its middle in the pager's client
// area), "picture=0x0" when it shows none.
std::string pictureOf(CCEPagerWnd *pager) {
  NEB_CImagePreview &picture = pager->picture();
  if (!::IsWindow(picture.m_hWnd) || !picture.IsWindowVisible()) return "picture=0x0";
  RECT r{};
  picture.GetWindowRect(&r);
  ::MapWindowPoints(nullptr, pager->m_hWnd, reinterpret_cast<POINT *>(&r), 2);
  return "picture=" + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "@" +
         std::to_string((r.left + r.right) / 2) + "," + std::to_string((r.top + r.bottom) / 2);
}

// One line per pager: kind, request, window, shown, seconds left, its picture, then its text with
// each line break as "\n".
void printPagers() {
  for (CCEPagerWnd *pager : CCEMainFrame::pagers()) {
    std::string text = win32::toUtf8(static_cast<LPCWSTR>(pager->getText()));
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, "\\n");
    printLine("pager " + std::to_string(pager->getKind()) + " " + std::to_string(pager->getKey()) + " " +
              uilines::handleText(pager->GetSafeHwnd()) + " " +
              std::to_string(::IsWindowVisible(pager->GetSafeHwnd()) ? 1 : 0) + " " +
              std::to_string(pager->getCountdown()) + " " + pictureOf(pager) + " " + text);
  }
}

// A button of the pager pressed, or its countdown run out ("timeout"), as the pager reports it to
// the frame.
void pressPagerButton(std::istringstream &in) {
  std::string handle, what;
  in >> handle >> what;
  const bool timeout = what == "timeout";
  const unsigned int button = timeout ? 0 : unsigned(std::atoi(what.c_str()));
  const HWND window = uilines::handleOf(handle);
  for (CCEPagerWnd *pager : CCEMainFrame::pagers()) {
    if (pager->GetSafeHwnd() != window || !::IsWindow(window)) continue;
    ::PostMessage(frameWindow(), timeout ? WM_PAGERTIMEOUT : WM_PAGERCOMMAND, button, LPARAM(window));
    printLine("pager pressed");
    return;
  }
  printLine("pager none");
}

// The rows of one of the client's list controls ("row <text> | <item data>" for a tree); false
// for any other control.
bool printOwnRows(HWND control) {
  if (auto *tree = dynamic_cast<NEB_CMultiCtrl *>(CWnd::FromHandlePermanent(control))) {
    for (int item = tree->getNextItem(4, 0); item != 0; item = tree->getNextItem(6, item))
      printLine("row " + win32::toUtf8(static_cast<LPCWSTR>(tree->item(item)->text)) + " | " +
                std::to_string(tree->getItemData(item)));
    return true;
  }
  auto *list = dynamic_cast<NEB_CListCtrl *>(CWnd::FromHandlePermanent(control));
  if (list == nullptr)
    return false;
  // a row's id stays with it: deleted rows leave gaps
  for (int row = list->getNextItem(-1, UINT(-1)); row != -1; row = list->getNextItem(row, UINT(-1))) {
    std::ostringstream out;
    out << "row " << win32::toUtf8(static_cast<LPCWSTR>(list->getItemText(row))) << " | " << list->getItemImage(row)
        << " " << list->getItemStateImage(row) << " 0x" << std::hex << list->getItemState(row, UINT(-1));
    printLine(out.str());
  }
  return true;
}

const uilines::Host &sharedLines() {
  static const uilines::Host host{printLine, printOwnRows,
                                  [](const std::string &kind, const std::string &value) {
                                    if (kind != "box")
                                      return false;
                                    std::lock_guard<std::mutex> guard(g_boxLock);
                                    g_boxAnswers.push_back(std::atoi(value.c_str()));
                                    return true;
                                  },
                                  frameWindow, printPagers};
  return host;
}

// A stylus put down at a client point of the window and lifted, at once ("tap") or after a
// second on the clock ("hold"). The layer queues input, so a hold lets the window take the press
// first and serves the timers the second made due (a press-and-hold timer) before the lift; a
// hold whose press opens a menu answers once the menu has closed (the menu's loop runs the
// host's later lines meanwhile).
void runStylus(const std::string &what, std::istringstream &in) {
  std::string handle;
  POINT at{0, 0};
  in >> handle >> at.x >> at.y;
  HWND window = uilines::handleOf(handle);
  if (!::IsWindow(window)) {
    printLine(what + " none");
    return;
  }
  ::ClientToScreen(window, &at);
  win32ui::injectMouse(WM_MOUSEMOVE, at);
  win32ui::injectMouse(WM_LBUTTONDOWN, at);
  if (what == "hold") {
    uihost::pump();
    g_now += 1000;
    win32ui::clockAdvanced();
    uihost::pump();
  }
  win32ui::injectMouse(WM_LBUTTONUP, at);
  printLine(what + " done");
}

// A tap on the text of a list control's row, as the stylus gives it.
void tapRow(std::istringstream &in) {
  std::string handle;
  int row = -1;
  in >> handle >> row;
  auto *list = dynamic_cast<NEB_CListCtrl *>(CWnd::FromHandlePermanent(uilines::handleOf(handle)));
  const _LC_ITEM *item = list != nullptr ? list->item(row) : nullptr;
  if (item == nullptr) {
    printLine("taprow none");
    return;
  }
  list->ensureVisible(row);
  uihost::pump();
  const POINT scroll = list->getScrollPos();
  POINT at{(item->rcText.left + item->rcText.right) / 2 - scroll.x, (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
  ::ClientToScreen(list->m_hWnd, &at);
  g_now += 1000; // a tap of its own, never the second half of a double tap
  win32ui::clockAdvanced();
  win32ui::injectMouse(WM_MOUSEMOVE, at);
  win32ui::injectMouse(WM_LBUTTONDOWN, at);
  win32ui::injectMouse(WM_LBUTTONUP, at);
  printLine("taprow done");
}

// A user command of that code for one user, as the frame's menus make it.
void openForUser(std::istringstream &in) {
  int code = 0;
  unsigned int user = 0;
  in >> code >> user;
  auto *frame = dynamic_cast<CCEMainFrame *>(AfxGetMainWnd());
  if (frame == nullptr) {
    printLine("open none");
    return;
  }
  auto *command = new CCEUserCommand;
  command->m_nCode = code;
  command->m_aUsers.Add(user);
  frame->dispatchUserCommand(command);
  printLine("open done");
}

// The control reached from the window through each id in turn.
void printControl(std::istringstream &in) {
  std::string handle;
  in >> handle;
  HWND window = uilines::handleOf(handle);
  int id = 0;
  while (window != nullptr && in >> id) window = ::GetDlgItem(window, id);
  printLine(window != nullptr && ::IsWindow(window) ? "control " + uilines::handleText(window) : "control none");
}

// The client's own message boxes that are open (each runs its modal loop, in which these lines
// still arrive).
void printBoxes() {
  for (HWND window = ::FindWindowEx(nullptr, nullptr, TEXT("NEB_CMessageBox"), nullptr); window != nullptr;
       window = ::FindWindowEx(nullptr, window, TEXT("NEB_CMessageBox"), nullptr)) {
    auto *box = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(window));
    if (box == nullptr) continue;
    printLine("msgbox " + uilines::handleText(window) + " " +
              uilines::oneLine(win32::toUtf8(static_cast<LPCWSTR>(box->shownCaption()))) + "|" +
              uilines::oneLine(win32::toUtf8(static_cast<LPCWSTR>(box->text()))));
  }
  printLine("boxes done");
}

#ifdef CE_HOST_SECURITY
std::string utf8(const CString &text) { return uilines::oneLine(win32::toUtf8(static_cast<LPCWSTR>(text))); }

// The open authentication prompts: the top-level windows of the prompt's class.
void printPrompts() {
  for (HWND window = ::FindWindowEx(nullptr, nullptr, TEXT("NEB_CSecurityDialog"), nullptr); window != nullptr;
       window = ::FindWindowEx(nullptr, window, TEXT("NEB_CSecurityDialog"), nullptr)) {
    auto *prompt = dynamic_cast<NEB_CSecurityDialog *>(CWnd::FromHandlePermanent(window));
    if (prompt == nullptr) continue;
    printLine("prompt " + uilines::handleText(window) + " " + std::to_string(prompt->m_nState) + " " +
              std::to_string(prompt->m_hTransaction) + " " + std::to_string(prompt->m_hUser) + "|" +
              utf8(prompt->m_strMyWords) + "|" + utf8(prompt->m_strPeerWords) + "|" + utf8(prompt->m_strText));
  }
  printLine("prompts done");
}

void printKeyWords(std::istringstream &in) {
  unsigned char numbers[3] = {};
  for (unsigned char &number : numbers) {
    int read = 0;
    in >> read;
    number = static_cast<unsigned char>(read);
  }
  printLine("keywords " + utf8(CCESecurityManagerWnd::fingerprintToText(numbers, true)));
}
#endif

// The membership service's record of the user, as its listing gives it.
void printUserInfo(std::istringstream &in) {
  unsigned int user = 0;
  in >> user;
  LUM_MMS_IService *membership = CCEUserDirectory::instance().getMembership();
  LPWSTR text = nullptr;
  const HRESULT result = membership != nullptr ? membership->listUserInfo(user, &text) : E_POINTER;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", unsigned(result));
  std::string listing = text != nullptr ? win32::toUtf8(text) : std::string();
  CoTaskMemFree(text);
  printLine(std::string("userinfo ") + code + " " + uilines::oneLine(listing));
}

// The page of that caption shown in the property sheet of that handle, as a tap on its tab does
// ("page done"; "page refused" when the page shown keeps the sheet; "page none").
void showSheetPage(std::istringstream &in) {
  std::string handle, caption;
  in >> handle;
  std::getline(in >> std::ws, caption);
  auto *sheet = dynamic_cast<CPropertySheet *>(CWnd::FromHandlePermanent(uilines::handleOf(handle)));
  for (int index = 0; sheet != nullptr && index < sheet->GetPageCount(); ++index) {
    if (win32::toUtf8(static_cast<LPCWSTR>(sheet->GetPage(index)->GetCaption())) != caption) continue;
    printLine(sheet->SetActivePage(index) && sheet->GetActiveIndex() == index ? "page done" : "page refused");
    return;
  }
  printLine("page none");
}

// The view of marked-up text the window is, or the first among its children that is shown on its
// page (the hidden pages of other sessions keep theirs).
NEB_CEdit *shownTextView(HWND window) {
  if (auto *view = dynamic_cast<NEB_CEdit *>(CWnd::FromHandlePermanent(window))) return view;
  NEB_CEdit *found = nullptr;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        auto *view = dynamic_cast<NEB_CEdit *>(CWnd::FromHandlePermanent(child));
        if (view == nullptr || (::GetWindowLong(child, GWL_STYLE) & WS_VISIBLE) == 0) return TRUE;
        *reinterpret_cast<NEB_CEdit **>(out) = view;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Where a tap reaches the sheet's page of that caption: its tab when the row shows it whole, else
// the row's arrow towards it.
void printTab(std::istringstream &in) {
  std::string handle, caption;
  in >> handle;
  std::getline(in >> std::ws, caption);
  auto *sheet = dynamic_cast<CPropertySheet *>(CWnd::FromHandlePermanent(uilines::handleOf(handle)));
  const HWND tabs = sheet != nullptr ? ::FindWindowEx(sheet->m_hWnd, nullptr, WC_TABCONTROL, nullptr) : nullptr;
  int index = -1;
  for (int i = 0; tabs != nullptr && i < sheet->GetPageCount(); ++i)
    if (win32::toUtf8(static_cast<LPCWSTR>(sheet->GetPage(i)->GetCaption())) == caption) index = i;
  RECT tab{}, row{};
  if (index < 0 || !::SendMessage(tabs, TCM_GETITEMRECT, WPARAM(index), LPARAM(&tab))) {
    printLine("tab none");
    return;
  }
  ::GetClientRect(tabs, &row);
  const HWND arrows = ::FindWindowEx(tabs, nullptr, UPDOWN_CLASS, nullptr);
  if (arrows != nullptr && ::IsWindowVisible(arrows)) {
    RECT arrowsAt{};
    ::GetWindowRect(arrows, &arrowsAt);
    ::MapWindowPoints(nullptr, tabs, reinterpret_cast<POINT *>(&arrowsAt), 2);
    row.right = arrowsAt.left;
    if (tab.left < row.left || tab.right > row.right) {
      const int x = tab.right > row.right ? arrowsAt.right - 3 - arrowsAt.left : 3;
      printLine("tab scroll " + uilines::handleText(arrows) + " " + std::to_string(x) + " " +
                std::to_string((arrowsAt.bottom - arrowsAt.top) / 2));
      return;
    }
  }
  printLine("tab " + uilines::handleText(tabs) + " " + std::to_string((tab.left + tab.right) / 2) + " " +
            std::to_string((tab.top + tab.bottom) / 2));
}

std::string utf8Of(const CString &text) { return win32::toUtf8(static_cast<LPCWSTR>(text)); }

// The shown text line by line, then each link: its characters, where a tap finds it and its text.
void printTranscript(std::istringstream &in) {
  std::string handle;
  in >> handle;
  NEB_CEdit *view = shownTextView(uilines::handleOf(handle));
  if (view == nullptr) {
    printLine("transcript none");
    return;
  }
  printLine("transcript " + uilines::handleText(view->m_hWnd));
  const NEB_CTextFormat &text = view->textFormat();
  CString plain;
  if (text.hasText() && text.getFormattedText(0, -1, plain, NEB_ETFExport_PLAIN)) {
    std::istringstream lines(utf8Of(plain));
    for (std::string line; std::getline(lines, line);) printLine("shown " + line);
  }
  struct Link {
    int first = -1, last = -1;
    POINT middle{0, 0};
  };
  std::map<int, Link> links;
  const POINT origin = text.getOrigin();
  for (int line = 0; line < text.getLineCount(); ++line)
    for (int index = 0; index < text.getRunCount(line); ++index) {
      const _TFRun *run = text.getRun(line, index);
      if (run == nullptr || run->style.link < 0 || run->style.kind == NEB_ETFRunKind_NEWLINE) continue;
      Link &link = links[run->style.link];
      if (link.first < 0) {
        link.first = run->first;
        link.middle = POINT{origin.x + (run->rect.left + run->rect.right) / 2, origin.y + (run->rect.top + run->rect.bottom) / 2};
      }
      link.last = run->last;
    }
  for (const auto &[number, link] : links) {
    CString shown;
    text.getFormattedText(link.first, link.last, shown, NEB_ETFExport_PLAIN);
    printLine("link " + std::to_string(link.first) + " " + std::to_string(link.last) + " " + std::to_string(link.middle.x) +
              " " + std::to_string(link.middle.y) + " " + uilines::oneLine(utf8Of(shown)));
  }
  printLine("transcript done");
}

void printEnabled(std::istringstream &in) {
  std::string handle;
  int id = 0;
  in >> handle >> id;
  const HWND control = uilines::controlOf(uilines::handleOf(handle), id);
  printLine(control != nullptr ? std::string("enabled ") + (::IsWindowEnabled(control) ? "1" : "0") : "enabled none");
}

// The window the stylus meets at a point of the screen, that point in its client area (for
// "ui tap") and the window's control id: "at <hwnd> <x> <y> <id>" ("at none" where no window is).
void printWindowAt(std::istringstream &in) {
  POINT at{0, 0};
  in >> at.x >> at.y;
  const HWND window = ::WindowFromPoint(at);
  if (window == nullptr) {
    printLine("at none");
    return;
  }
  ::ScreenToClient(window, &at);
  printLine("at " + uilines::handleText(window) + " " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
            std::to_string(::GetDlgCtrlID(window)));
}

// The text one of the client's own buttons draws, shortened with "..." where it has no room:
// "drawn <text>" ("drawn none" for any other window).
void printDrawnText(std::istringstream &in) {
  std::string handle;
  int id = 0;
  in >> handle >> id;
  auto *button = dynamic_cast<NEB_CButton *>(CWnd::FromHandlePermanent(uilines::controlOf(uilines::handleOf(handle), id)));
  printLine(button != nullptr ? "drawn " + win32::toUtf8(static_cast<LPCTSTR>(button->displayText())) : "drawn none");
}

// The calendar pane (control 1008 of the frame), when it is made.
CCECalendarSharingWnd *calendarPane() {
  const HWND frame = frameWindow();
  const HWND pane = frame != nullptr ? ::GetDlgItem(frame, 1008) : nullptr;
  return pane != nullptr ? dynamic_cast<CCECalendarSharingWnd *>(CWnd::FromHandlePermanent(pane)) : nullptr;
}

std::string calendarTime(const SYSTEMTIME &t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

void printCalendar() {
  CCECalendarSharingWnd *pane = calendarPane();
  if (pane == nullptr) {
    printLine("calendar none");
    return;
  }
  CDWordArray users;
  pane->userPage().getUsers(users);
  for (INT_PTR i = 0; i < users.GetSize(); ++i) printLine("calendar user " + std::to_string(users[i]));
  SYSTEMTIME start{}, end{};
  pane->dayView().getRange(&start, &end);
  FB_FREEBUSYINFO *records = nullptr;
  const int count = pane->dayView().grid().getFreeBusyInfoInRange(start, end, &records, 1);
  std::unique_ptr<FB_FREEBUSYINFO[]> owned(records);
  for (int i = 0; i < count && records != nullptr; ++i)
    printLine("calendar block " + std::to_string(unsigned(records[i].key)) + " " + std::to_string(records[i].state) +
              " " + calendarTime(records[i].start) + "-" + calendarTime(records[i].end).substr(11));
  printLine("calendar page " + calendarTime(pane->appointmentPage().startTime()) + " " +
            calendarTime(pane->appointmentPage().endTime()));
  std::string bar = "calendar bar " + uilines::handleText(pane->toolBar().GetSafeHwnd());
  for (int mode = 0; mode < CCECalendarToolBar::kModeCount; ++mode) {
    RECT button{};
    pane->toolBar().SendMessage(TB_GETITEMRECT, WPARAM(mode), LPARAM(&button));
    bar += " " + std::to_string((button.left + button.right) / 2) + " " + std::to_string((button.top + button.bottom) / 2);
  }
  printLine(bar);
  printLine("calendar done");
}

// Each text the calendar pane's status line takes, as it takes it.
void printCalendarStatus(HWND window, LPARAM text) {
  CCECalendarSharingWnd *pane = calendarPane();
  if (pane == nullptr || pane->statusLabel().GetSafeHwnd() != window) return;
  printLine("calendar status " + (text != 0 ? win32::toUtf8(reinterpret_cast<LPCTSTR>(text)) : std::string()));
}

// The frame's command bar: "barbutton <bar hwnd> <x> <y> <text>" per button (the middle of the
// button in the bar's client area, for a tap), then "bar done".
void printCommandBar() {
  auto *frame = dynamic_cast<CCEMainFrame *>(AfxGetMainWnd());
  const HWND bar = frame != nullptr ? frame->m_wndCommandBar.GetSafeHwnd() : nullptr;
  for (int button = 0; bar != nullptr && button < CommandBar_ButtonCount(bar); ++button) {
    RECT place{};
    if (!CommandBar_GetButtonRect(bar, button, &place)) continue;
    POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    ::ScreenToClient(bar, &middle);
    char text[128] = {};
    ::GetMenuStringA(CommandBar_GetMenu(bar, WORD(-1)), UINT(button), text, sizeof text - 1, MF_BYPOSITION);
    printLine("barbutton " + uilines::handleText(bar) + " " + std::to_string(middle.x) + " " + std::to_string(middle.y) +
              " " + text);
  }
  printLine("bar done");
}

void runUi(std::istringstream &in) {
  std::string what;
  in >> what;
  if (uilines::run(what, in, sharedLines()))
    return;
  if (what == "tap" || what == "hold") {
    runStylus(what, in);
  } else if (what == "sip") {
    std::string state;
    in >> state;
    if (state == "up" || state == "down")
      SipShowIM(state == "up" ? SIPF_ON : SIPF_OFF);
    SIPINFO info{};
    info.cbSize = sizeof info;
    SipGetInfo(&info);
    printLine(std::string("sip ") + ((info.fdwFlags & SIPF_ON) != 0 ? "up" : "down"));
  } else if (what == "screen") {
    std::string path; // the rest of the line: a folder's name may hold a blank
    std::getline(in >> std::ws, path);
    printLine(std::string("screen ") + (uihost::savePng(uihost::captureScreen(), path) ? "saved" : "failed"));
  } else if (what == "pager") {
    pressPagerButton(in);
  } else if (what == "pane") {
    int id = 0;
    in >> id;
    const HWND frame = frameWindow();
    // the frame's own child first: the activity strip's pages hold controls of the same ids
    HWND pane = frame != nullptr ? ::GetDlgItem(frame, id) : nullptr;
    if (pane == nullptr && frame != nullptr) pane = uilines::descendantWithId(frame, id);
    printLine(pane != nullptr ? "pane " + uilines::handleText(pane) : std::string("pane none"));
  } else if (what == "control") {
    printControl(in);
  } else if (what == "active") {
    const HWND active = ::GetActiveWindow();
    printLine(active != nullptr ? "active " + uilines::handleText(active) : std::string("active none"));
  } else if (what == "taprow") {
    tapRow(in);
  } else if (what == "open") {
    openForUser(in);
  } else if (what == "calendar") {
    printCalendar();
  } else if (what == "boxes") {
    printBoxes();
  } else if (what == "bar") {
    printCommandBar();
#ifdef CE_HOST_SECURITY
  } else if (what == "prompts") {
    printPrompts();
#endif
  } else if (what == "page") {
    showSheetPage(in);
  } else if (what == "tab") {
    printTab(in);
  } else if (what == "cursor") {
    printLine(::GetCursor() == ::LoadCursor(nullptr, IDC_WAIT) ? "cursor wait" : "cursor other");
  } else if (what == "pump") {
    uihost::pump();
    printLine("pump done");
  } else if (what == "transcript") {
    printTranscript(in);
  } else if (what == "enabled") {
    printEnabled(in);
  } else if (what == "at") {
    printWindowAt(in);
  } else if (what == "drawn") {
    printDrawnText(in);
  } else if (what == "rect") {
    std::string handle;
    int id = 0;
    in >> handle >> id;
    const HWND control = uilines::controlOf(uilines::handleOf(handle), id);
    RECT r{};
    if (control != nullptr) ::GetWindowRect(control, &r);
    printLine(control == nullptr ? std::string("rect none")
                                 : "rect " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                       std::to_string(r.right) + " " + std::to_string(r.bottom) + " " +
                                       (::IsWindowVisible(control) ? "1" : "0"));
  } else if (what == "view") {
    int index = -1;
    in >> index;
    auto *frame = dynamic_cast<CCEMainFrame *>(AfxGetMainWnd());
    if (frame != nullptr)
      frame->showView(index);
    printLine(frame != nullptr ? "view done" : "view none");
  } else {
    printLine("error unknown command ui " + what);
  }
}

// The device's own certificate, as the user makes it on a device with the security provider.
void makeLocalCertificate(std::istringstream &in) {
  std::string user, device;
  int days = 0;
  in >> user >> device >> days;
  LUM_MMS_IService *membership = CCEUserDirectory::instance().getMembership();
  if (membership == nullptr) {
    printLine("gencert none");
    return;
  }
  std::u16string userName = win32::toUtf16(user), deviceName = win32::toUtf16(device);
  char result[16];
  std::snprintf(result, sizeof result, "0x%08X",
                unsigned(membership->generateLocalCertificate(userName.data(), deviceName.data(), days)));
  printLine(std::string("gencert ") + result);
}

// The transfer status page's lines, in the order of their ids.
void printTransfers() {
  auto *frame = dynamic_cast<CCEMainFrame *>(AfxGetMainWnd());
  if (frame != nullptr && frame->m_pActivityStrip) {
    NEB_CProgressListCtrl &list = frame->m_pActivityStrip->transferPane().progressList();
    for (int id = 0, found = 0; found < list.getItemCount() && id < 100000; ++id) {
      CProgressItemInfo item;
      if (!list.getItem(id, item))
        continue;
      ++found;
      printLine("transfer " + std::to_string(id) + " " + win32::toUtf8(static_cast<LPCTSTR>(item.strText)) + "|" +
                win32::toUtf8(static_cast<LPCTSTR>(item.strSubText)) + "|" + std::to_string(item.nDone) + "/" +
                std::to_string(item.nTotal) + "|" + std::to_string(item.nPercent) + "|" +
                win32::toUtf8(static_cast<LPCTSTR>(item.strStatus)) + "|" + std::to_string(list.countdown(id)));
    }
  }
  printLine("transfers done");
}

void run(const std::string &line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "ui") {
    runUi(in);
  } else if (command == "clock") {
    long ms = 0;
    in >> ms;
    if (ms > 0) {
      g_now += DWORD(ms);
      win32ui::clockAdvanced();
    }
    printLine("clock " + std::to_string(g_now.load()));
  } else if (command == "gencert") {
    makeLocalCertificate(in);
  } else if (command == "userinfo") {
    printUserInfo(in);
  } else if (command == "transfers") {
    printTransfers();
#ifdef CE_HOST_SECURITY
  } else if (command == "keywords") {
    printKeyWords(in);
#endif
  } else if (command == "quit") {
    if (HWND frame = frameWindow())
      PostMessage(frame, WM_CLOSE, 0, 0);
  } else {
    printLine("error unknown command " + command);
  }
}

// Commands reach the window thread through this window's queue, as a user's input would.
HWND g_hostWindow = nullptr;
const UINT kCommandMessage = WM_APP;

LRESULT hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kCommandMessage)
    return DefWindowProcW(window, message, wParam, lParam);
  std::unique_ptr<std::string> line(reinterpret_cast<std::string *>(lParam));
  run(*line);
  return 0;
}

void createHostWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = hostWindowProc;
  windowClass.lpszClassName = u"MarvaneCeHost";
  RegisterClassW(&windowClass);
  g_hostWindow = CreateWindowExW(0, u"MarvaneCeHost", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

void readCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty())
      continue;
    if (!PostMessageW(g_hostWindow, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string(line))))
      break;
  }
}

} // namespace

int main(int argc, char **argv) {
  win32ui::setClockForTests([] { return g_now.load(); });
  uihost::start(240, 320);
  wince::startShell();
  win32::setMessageBoxHook([](const std::string &caption, const std::string &text, UINT) {
    printLine("box " + caption + ": " + text);
    return nextBoxAnswer();
  });
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  registerServices();
  // What the frame hands its user list, as the frame takes it (the observer also sees the post
  // on the service's thread, where the record may already be gone).
  g_uiThread = GetCurrentThreadId();
  win32ui::setMessageObserver([](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT && GetCurrentThreadId() == g_uiThread) printCalendarStatus(window, lParam);
    if (GetCurrentThreadId() != g_uiThread || message == 0 || wParam == 0 || window != frameWindow())
      return;
    if (message == WM_FTS_STATUS) {
      const auto *status = reinterpret_cast<const CEFtsStatusRecord *>(wParam);
      printLine("fts status " + std::to_string(status->hTransaction) + " " + std::to_string(int(status->eStatus)));
      return;
    }
    if (message == WM_FTS_SHAREDFILE_TRANS_START) {
      const auto *start = reinterpret_cast<const CEFtsSharedTransStartRecord *>(wParam);
      printLine("fts start " + std::to_string(start->hTransaction) + " " + std::to_string(start->hSender) + " " +
                std::to_string(start->nFiles));
      return;
    }
    if (message != WM_MMS_EVENT)
      return;
    // Seen a second time when the frame passes the message on to the default procedure, after
    // its user list freed the record: only the first sighting is read.
    static std::set<WPARAM> taken;
    if (taken.erase(wParam) != 0)
      return;
    taken.insert(wParam);
    const auto *user = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
    printLine("user id=" + std::to_string(user->nId) + " status=" + std::to_string(int(user->eStatus)) +
              " device=" + std::to_string(int(user->eDeviceType)) + " name=" + win32::toUtf8(user->wszFriendlyName));
  });
  if (const char *certificate = std::getenv("CE_HOST_CERTIFICATE"))
    cefake::answers().certificateName = certificate;
  auto app = std::make_unique<CQuillfenApp>();
  createHostWindow();
  std::thread(readCommands).detach();
  printLine("started");
  const int code = AfxWinMain(argc, argv);
  printLine("bye");
  std::fflush(stdout);
  std::_Exit(code);
}
