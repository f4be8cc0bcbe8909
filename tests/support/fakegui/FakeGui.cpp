/*
 * Plays the user for the program's windows and dialogs: GUI calls become text lines, and dialog
 * results come from a script. A test queues results with answer and field texts with answerText;
 * the dialogs fetch them through nextAnswer and text, and print passes each line to the function
 * given to setPrinter. Answers must be queued before the dialog opens, because an empty queue does
 * not wait but yields IDOK. Without FAKEGUI_REAL_MAIN_WINDOW the window classes get small bodies
 * here; with it, only the first-run and generic dialogs are hooked. The helper functions at the
 * end are built either way.
 */
#include "FakeGui.h"

#include "CfrmFirstTime.h"
#include "CfrmInternetConnect.h"
#include "CfrmMain.h"
#include "CfrmShareFolder.h"
#include "CfrmSharedPrinterList.h"
#include "CfrmShutdown.h"
#include "COutOfProcCommandInfo.h"
#include "GSI_Text.h"
#include "GUI_Utils.h"
#include "LUM_CApp.h"
#include "LUM_MMS_IService.h"
#include "NEB_CDialogBase.h"
#include "NEB_CSplash.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace fakegui {
namespace {
// Guards g_answers and g_texts. It is not recursive, so a function that holds it must not call
// nextAnswer, text, answer or answerText.
std::mutex g_lock;
std::function<void(const std::string &)> g_printer;
// Results still to be given, one first-in first-out queue per dialog name. An emptied queue stays
// in the map, so finding the name does not prove that an answer is left.
std::map<std::string, std::deque<int>> g_answers;
// Keyed "dialog.field", for example "CfrmFirstTime.email". Unlike the results, a text is not used
// up by reading it.
std::map<std::string, std::string> g_texts;
// The cast gives the string's own characters, which std::string copies, so the result outlives the
// CString.
std::string str(const CString &value) { return static_cast<LPCTSTR>(value); }
} // namespace

// Takes the oldest result queued for this dialog. With 2 and then 1 queued, the first call returns
// 2, the second 1, and later calls IDOK.
int nextAnswer(const std::string &dialog) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Indexing creates an empty queue for an unknown name, which then takes the IDOK path below.
  auto &queue = g_answers[dialog];
  if (queue.empty())
    return IDOK;
  int result = queue.front();
  queue.pop_front();
  return result;
}

// Returns the scripted text, or the fallback if none was set. An empty scripted text counts as set
// and replaces the fallback.
CString text(const std::string &dialog, const std::string &field, const CString &fallback) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_texts.find(dialog + "." + field);
  return found == g_texts.end() ? fallback : CString(found->second.c_str());
}

void setPrinter(std::function<void(const std::string &)> printer) { g_printer = std::move(printer); }
void print(const std::string &line) {
  if (g_printer)
    g_printer(line);
}
void answer(const std::string &dialog, int result) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_answers[dialog].push_back(result);
}
// A second call for the same dialog and field replaces the earlier text; nothing is queued.
void answerText(const std::string &dialog, const std::string &field, const std::string &value) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_texts[dialog + "." + field] = value;
}

} // namespace fakegui

using fakegui::print;
using fakegui::str;

// ---- main window ----
// Programs that link the real main window leave this stand-in out.
#ifndef FAKEGUI_REAL_MAIN_WINDOW
namespace {
CfrmMain *g_main = nullptr;

class MainWindowProc {
public:
  // The enumerations are cast to int so that they appear as numbers, and the wide friendly name is
  // narrowed to fit the line.
  static std::string row(const LUM_MMS_TUserInfo &info) {
    std::ostringstream out;
    out << "id=" << info.nId << " device=" << int(info.eDeviceType) << " status=" << int(info.eStatus) << " name=" << str(GSI_narrow(info.wszFriendlyName));
    return out.str();
  }
};
} // namespace

// Creates the window object on first use. This makes no window handle; that needs a call to
// create.
CfrmMain *CfrmMain::getInstance() {
  if (g_main == nullptr)
    g_main = new CfrmMain;
  return g_main;
}
// Clearing the pointer lets a later getInstance build a new object instead of returning the
// deleted one. Calling this with no object is harmless.
void CfrmMain::release() {
  delete g_main;
  g_main = nullptr;
}
void CfrmMain::init(CAppEngine *, CUIScheme *) { print("gui CfrmMain::init"); }
// Makes a real window without WS_VISIBLE, so it stays hidden but has a handle that messages can be
// sent to; WindowProc then reports them.
BOOL CfrmMain::create() {
  print("gui CfrmMain::create");
  return CreateEx(0, AfxRegisterWndClass(0), "Main", WS_POPUP, 0, 0, 250, 500, nullptr, nullptr);
}
void CfrmMain::setMyNameText(const CString &name) { print("gui CfrmMain::setMyNameText " + str(name)); }
void CfrmMain::showMyStatus(int status) { print("gui CfrmMain::showMyStatus " + std::to_string(status)); }
void CfrmMain::setListOptions(bool online, bool groups) {
  print("gui CfrmMain::setListOptions " + std::to_string(online) + " " + std::to_string(groups));
}
// Gives fixed values; what setListOptions received is printed but not kept.
void CfrmMain::getListOptions(bool &online, bool &groups) {
  online = true;
  groups = false;
}
// The line shows the values as received, while the window is placed with negative coordinates
// raised to 0: x = -5 prints -5 and moves to 0. Before create there is no handle, so only the line
// is produced.
void CfrmMain::setSplitterPositions(int x, int y, int width, int height, int online, int groups, int groupWidth) {
  std::ostringstream out;
  out << "gui CfrmMain::setSplitterPositions " << x << " " << y << " " << width << " " << height << " " << online << " "
      << groups << " " << groupWidth;
  print(out.str());
  if (m_hWnd != nullptr)
    SetWindowPos(nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
void CfrmMain::getSplitterPositions(int &online, int &groups, int &groupWidth) {
  online = 140;
  groups = 140;
  groupWidth = 80;
}
void CfrmMain::setAlwaysOnTop(bool onTop) { print("gui CfrmMain::setAlwaysOnTop " + std::to_string(onTop)); }
void CfrmMain::showAndActivate() { print("gui CfrmMain::showAndActivate"); }
void CfrmMain::addGroup(const CString &name) { print("gui CfrmMain::addGroup " + str(name)); }
void CfrmMain::selectGroup(const CString &name) { print("gui CfrmMain::selectGroup " + str(name)); }
// Puts the command number and its values on one line: command 3 with values 7 and 9 ends in "3 7
// 9". With m_nValues at 0 the array is not read.
void CfrmMain::OnLaunchCommand(COutOfProcCommandInfo *command) {
  std::string values;
  for (int i = 0; i < command->m_nValues; ++i)
    values += " " + std::to_string(command->m_pValues[i]);
  print("gui CfrmMain::OnLaunchCommand " + std::to_string(command->m_nCommand) + values);
}
void CfrmMain::OnDiscoveryActive(WPARAM active) { print("gui CfrmMain::OnDiscoveryActive " + std::to_string(active)); }
void CfrmMain::OnICSStatus(int *status) { print("gui CfrmMain::OnICSStatus " + std::to_string(*status)); }
void CfrmMain::OnICSHostDisconnect() { print("gui CfrmMain::OnICSHostDisconnect"); }
void CfrmMain::applyRoomFilter(const CString &room) { print("gui CfrmMain::applyRoomFilter " + str(room)); }
void CfrmMain::updateStatusBar(const CString &room) { print("gui CfrmMain::updateStatusBar " + str(room)); }
void CfrmMain::rebuildRoomsMenu() { print("gui CfrmMain::rebuildRoomsMenu"); }
void CfrmMain::refreshRoomsMenu() { print("gui CfrmMain::refreshRoomsMenu"); }
void CfrmMain::refreshUserNames() { print("gui CfrmMain::refreshUserNames"); }
void CfrmMain::setToolbarShown(bool shown) { print("gui CfrmMain::setToolbarShown " + std::to_string(shown)); }
void CfrmMain::showGroupMembers() { print("gui CfrmMain::showGroupMembers"); }
void CfrmMain::updateReplicationButton() { print("gui CfrmMain::updateReplicationButton"); }
// Entered when the test says so ("CfrmMain.instantNetwork" = "1"), or after a completed switch
// in, as the real window's button flips.
namespace {
// Lives outside the window object, so release and a new getInstance leave it as it was.
bool g_bInstantNetworkEntered = false;
}
// The stand-in has no menus to update.
void CfrmMain::updateMenuItems(HMENU) {}
// Either source is enough. While the scripted text is "1" this stays true, whatever the button has
// flipped.
bool CfrmMain::isInInstantNetwork() {
  return g_bInstantNetworkEntered || str(fakegui::text("CfrmMain", "instantNetwork", "0")) == "1";
}
void CfrmMain::resetInstantNetworkButton() { print("gui CfrmMain::resetInstantNetworkButton"); }
// Only the value 1 flips the state, so two completed switches lead back to the start. Other values
// are printed and change nothing.
void CfrmMain::setInstantNetworkButton(int completed) {
  if (completed == 1)
    g_bInstantNetworkEntered = !g_bInstantNetworkEntered;
  print("gui CfrmMain::setInstantNetworkButton " + std::to_string(completed));
}
void CfrmMain::showAddressWarning(UINT status) { print("gui CfrmMain::showAddressWarning " + std::to_string(status)); }
void CfrmMain::showLeftInstantNetworkMessage(bool staticAddress) {
  print("gui CfrmMain::showLeftInstantNetworkMessage " + std::to_string(staticAddress));
}
void CfrmMain::askRejoinInstantNetwork() { print("gui CfrmMain::askRejoinInstantNetwork"); }
// The card-control pager's Cancel runs the instant-network button's action.
void CfrmMain::onConnectNeighbours() { print("gui CfrmMain::onConnectNeighbours"); }
BOOL CfrmMain::addWindowMenuItem(const CString &title, HWND) {
  print("gui CfrmMain::addWindowMenuItem " + str(title));
  return TRUE;
}
void CfrmMain::removeWindowMenuItem(HWND) { print("gui CfrmMain::removeWindowMenuItem"); }
// Leaves the list as the caller passed it, so no user is ever added as selected.
void CfrmMain::getSelectedUsers(CUserInfoList &, int, int, int, const int *) {}
HMENU CfrmMain::getHelpMenu() { return nullptr; }

// The rows the engine sends: what a user list would show.
LRESULT CfrmMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Registering the same name gives the same message number throughout the session, so sender and
  // receiver agree without a shared constant. The statics look each name up once.
  static const UINT update = RegisterWindowMessageA("WM_NEB_USERUPDATE");
  static const UINT filter = RegisterWindowMessageA("WM_NEB_FILTERUPDATE");
  // wParam carries the address of a user record, which must stay valid until this call returns. An
  // update with wParam 0 prints no row. Every message, printed or not, still goes on to CWnd.
  if (message == update && wParam != 0)
    print("gui CfrmMain row " + MainWindowProc::row(*reinterpret_cast<LUM_MMS_TUserInfo *>(wParam)));
  else if (message == filter)
    print("gui CfrmMain filter update");
  return CWnd::WindowProc(message, wParam, lParam);
}
#endif // FAKEGUI_REAL_MAIN_WINDOW

// ---- dialogs ----
// The first-run dialog answers from the script, as a user would with the texts given; the
// engine's own tests run over its stand-in, the client with its real windows over the real
// dialog, which lets this answer stand in for the user.
namespace {
// The line is printed before the fields are overwritten, so it shows what the dialog was opened
// with, not what the user "typed". The scripted texts are stored whatever the result is, also for
// a cancel; fields without a script keep their value.
INT_PTR answerFirstTime(CfrmFirstTime &dialog) {
  int result = fakegui::nextAnswer("CfrmFirstTime");
  print("gui CfrmFirstTime::DoModal " + str(dialog.m_strTitle) + " | " + str(dialog.m_strFriendlyName) + " | " +
        str(dialog.m_strEmail) + " | " + str(dialog.m_strPhone) + " -> " + std::to_string(result));
  dialog.m_strFriendlyName = fakegui::text("CfrmFirstTime", "name", dialog.m_strFriendlyName);
  dialog.m_strEmail = fakegui::text("CfrmFirstTime", "email", dialog.m_strEmail);
  dialog.m_strPhone = fakegui::text("CfrmFirstTime", "phone", dialog.m_strPhone);
  return result;
}
} // namespace

#ifdef FAKEGUI_REAL_MAIN_WINDOW
namespace {
// Starts as true, so the first-run dialog is answered from the script until answerFirstRun(false)
// is called.
std::atomic<bool> g_firstRunAnswered{true};
// The comma expression registers the hook while globals are initialized, before main runs; the
// constant exists only to trigger that. Returning false leaves result untouched and declines to
// answer. The flag is read at each call, so a test can switch it between dialogs.
const bool g_firstTimeHooked = (CfrmFirstTime::setModalAnswer([](CfrmFirstTime &dialog, INT_PTR &result) {
                                  if (!g_firstRunAnswered)
                                    return false;
                                  result = answerFirstTime(dialog);
                                  return true;
                                }),
                                true);
} // namespace
void fakegui::answerFirstRun(bool answered) { g_firstRunAnswered = answered; }
#else
// Has no effect here, because DoModal below answers from the script in every case.
void fakegui::answerFirstRun(bool) {}
BEGIN_MESSAGE_MAP(CfrmFirstTime, CDialog)
END_MESSAGE_MAP()
CfrmFirstTime::CfrmFirstTime(CWnd *, const CString &title, const CString &friendlyName, const CString &email,
                             const CString &phone, CAppEngine *)
    : m_strEmail(email), m_strFriendlyName(friendlyName), m_strPhone(phone), m_strTitle(title), m_pEngine(nullptr) {}
INT_PTR CfrmFirstTime::DoModal() { return answerFirstTime(*this); }
void CfrmFirstTime::DoDataExchange(CDataExchange *) {}
BOOL CfrmFirstTime::OnInitDialog() { return TRUE; }
#endif

// The engine's own tests see the shutdown window as a line and a hidden window; the client
// with its real windows shows the real one.
#ifndef FAKEGUI_REAL_MAIN_WINDOW
BEGIN_MESSAGE_MAP(CfrmShutdown, CDialog)
END_MESSAGE_MAP()
CfrmShutdown::CfrmShutdown(const CString &text, const CString &title) : m_strText(text), m_strTitle(title) {}
// The template number is only printed, not loaded: the window is a plain hidden popup that carries
// the title.
BOOL CfrmShutdown::Create(UINT templateId, CWnd *) {
  print("gui CfrmShutdown::Create " + std::to_string(templateId) + " " + str(m_strText) + " | " + str(m_strTitle));
  return CreateEx(0, AfxRegisterWndClass(0), m_strTitle, WS_POPUP, 0, 0, 200, 60, nullptr, nullptr);
}
void CfrmShutdown::DoDataExchange(CDataExchange *) {}
#endif

#ifndef FAKEGUI_REAL_MAIN_WINDOW
CfrmInternetConnect::CfrmInternetConnect(CWnd *owner) : CDialog(IDD, owner), m_pOwner(owner) {}
CfrmInternetConnect::~CfrmInternetConnect() = default;
// Returns the next scripted result at once, without a window or a timer.
INT_PTR CfrmInternetConnect::checkConnection(const CString &title) {
  int result = fakegui::nextAnswer("CfrmInternetConnect");
  print("gui CfrmInternetConnect::checkConnection " + str(title) + " -> " + std::to_string(result));
  return result;
}
void CfrmInternetConnect::onInternetAvailability(WPARAM available) {
  print("gui CfrmInternetConnect::onInternetAvailability " + std::to_string(available));
}
void CfrmInternetConnect::DoDataExchange(CDataExchange *) {}
BOOL CfrmInternetConnect::OnInitDialog() { return TRUE; }
void CfrmInternetConnect::OnDestroy() {}
void CfrmInternetConnect::OnTimer(UINT_PTR) {}
void CfrmInternetConnect::OnClose() {}
void CfrmInternetConnect::OnCancelCheck() {}
BEGIN_MESSAGE_MAP(CfrmInternetConnect, CDialog)
END_MESSAGE_MAP()
#endif // FAKEGUI_REAL_MAIN_WINDOW

// The client's generic dialog answers from the script of answers: always in the engine's own
// tests, and in the client with its real windows only when the script names it (otherwise it
// shows). The line keeps the caption and the buttons with their results.
namespace {
#ifdef FAKEGUI_REAL_MAIN_WINDOW
// Looks without taking anything, so the answer is still there for nextAnswer. It uses find so that
// asking adds no entry, and tests for empty because used-up queues remain in the map. The lock is
// released on return, before nextAnswer takes it again.
bool hasAnswer(const std::string &dialog) {
  std::lock_guard<std::mutex> guard(fakegui::g_lock);
  auto found = fakegui::g_answers.find(dialog);
  return found != fakegui::g_answers.end() && !found->second.empty();
}
#endif

// Returns true when it has filled in result and checkState, and false, with both untouched, when
// it leaves the dialog alone.
bool answerDialog(const NEB_DialogContent &content, INT_PTR &result, int &checkState) {
#ifdef FAKEGUI_REAL_MAIN_WINDOW
  if (!hasAnswer("NEB_CDialog"))
    return false;
#endif
  result = fakegui::nextAnswer("NEB_CDialog");
  // The box counts as checked only if the scripted text is exactly "1"; without a script it is
  // unchecked.
  checkState = fakegui::text("NEB_CDialog", "checked", "0") == "1" ? 1 : 0;
  std::string buttons;
  // Captions and ids are separate lists matched by position; stopping at the shorter one keeps the
  // loop inside both. A caption Yes with id 6 gives " [Yes=6]".
  const size_t count = std::min(content.buttonCaptions.size(), content.buttonIds.size());
  for (size_t i = 0; i < count; ++i)
    buttons += " [" + str(content.buttonCaptions[i]) + "=" + std::to_string(content.buttonIds[i]) + "]";
#ifdef FAKEGUI_REAL_MAIN_WINDOW
  // The client's own questions carry their text too (line breaks as '|').
  std::string text = str(content.text);
  // Keeps a text of several lines on one printed line.
  std::replace(text.begin(), text.end(), '\n', '|');
  print("gui NEB_CDialog::text " + text);
#endif
  print("gui NEB_CDialog::DoModal " + str(content.title) + buttons + " -> " + std::to_string(result));
  return true;
}

// Registers during initialization of globals, so dialogs are answered from the script without a
// call by the test.
const bool g_dialogsAnswered = (NEB_CDialog::setModalAnswer(answerDialog), true);
} // namespace

// Registers the same function again at a moment the caller chooses, for when another answer
// function has been set since startup.
void fakegui::answerDialogsFromScript() { NEB_CDialog::setModalAnswer(answerDialog); }

// The engine's own tests see the splash as a line and a hidden window; the client with its
// real windows shows the real one.
#ifndef FAKEGUI_REAL_MAIN_WINDOW
BEGIN_MESSAGE_MAP(NEB_CSplashScreen, CWnd)
END_MESSAGE_MAP()
NEB_CSplashScreen::NEB_CSplashScreen(CWnd *engine, UINT milliseconds)
    : m_uMilliseconds(milliseconds), m_pEngine(engine) {}
// The handle is tested first because the splash may never have been created, or its window may
// already be gone.
NEB_CSplashScreen::~NEB_CSplashScreen() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
    DestroyWindow();
}
// The duration is printed but starts no timer here, so the window stays until it is destroyed from
// elsewhere.
BOOL NEB_CSplashScreen::Create() {
  print("gui NEB_CSplashScreen::Create " + std::to_string(m_uMilliseconds));
  return CreateEx(0, AfxRegisterWndClass(0), "Splash", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr);
}
LRESULT NEB_CSplashScreen::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// Programs without the real windows never open the shared folders and printers managers.
bool CfrmShareFolder::isOpen() { return false; }
// Null matches isOpen being false; callers need to ask isOpen before they use the instance.
CfrmShareFolder *CfrmShareFolder::getInstance() { return nullptr; }
void CfrmShareFolder::onShareRequestStatus(const CShareRequestStatusRecord &) {}
bool CfrmSharedPrinterList::isOpen() { return false; }
CfrmSharedPrinterList *CfrmSharedPrinterList::getInstance() { return nullptr; }
void CfrmSharedPrinterList::onShareRequestStatus(const CShareRequestStatusRecord &) {}
#endif // FAKEGUI_REAL_MAIN_WINDOW

// ---- helper functions ----
BOOL shellOpen(const CString &target) {
  print("gui shellOpen " + str(target));
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.lpVerb = "open";
  info.lpFile = target;
  info.nShow = SW_SHOW;
  return ShellExecuteExA(&info);
}
// Opens like shellOpen, but on failure it shows a message box, and FALSE is returned only once
// that box is closed.
BOOL shellOpenWithErrorBox(const CString &target) {
  print("gui shellOpenWithErrorBox " + str(target));
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.lpVerb = "open";
  info.lpFile = target;
  info.nShow = SW_SHOW;
  if (ShellExecuteExA(&info))
    return TRUE;
  MessageBoxA(nullptr, "The file or address could not be opened.", "Error", MB_OK | MB_ICONERROR);
  return FALSE;
}
void showHelpTopic(const CString &anchor) { print("gui showHelpTopic " + str(anchor)); }
void showHelpContents() { print("gui showHelpContents"); }
// Creates each missing level in turn. For "/a/b" it makes "/a" at the second slash and "/a/b" at
// the end. Starting at 1 skips the leading slash, which would give an empty name. The results of
// mkdir are ignored because levels that exist make it fail; the stat at the end decides, and
// returns false for an empty path or one that names a plain file.
bool ensureFolderExists(const CString &path) {
  std::string folder = str(path);
  for (size_t at = 1; at <= folder.size(); ++at)
    if (at == folder.size() || folder[at] == '/')
      mkdir(folder.substr(0, at).c_str(), 0700);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// Creates the folder as a side effect of asking for its name. The path is set even if the folder
// could not be made.
void getLogFolder(CString &folder) {
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  folder = CString(static_cast<const TCHAR *>(data)) + "/Log Files";
  ensureFolderExists(folder);
}
// This and the next three give fixed texts, so addresses built from them are the same on every
// machine.
void getProductCodeText(CString &text) { text = "0001"; }
void getVersionText(CString &text) { text = "1001"; }
void getOSCodeText(CString &text) { text = "0501"; }
void getUserModeCode(CString &text) { text = "0000"; }
// The address pattern with the four pieces above as inserts 1 to 4.
void buildWebPageQuery(CString &address, UINT pattern) {
  CString pieces[4];
  getProductCodeText(pieces[0]);
  getVersionText(pieces[1]);
  getOSCodeText(pieces[2]);
  getUserModeCode(pieces[3]);
  address.LoadString(pattern);
  for (int i = 0; i < 4; ++i)
    address.Replace(CString("%") + char('1' + i) + "!s!", pieces[i]);
}
// Joins nothing: it copies the text with each space as %20 and each double quote as %22, and
// leaves other characters, percent signs included, as they are. The result is built apart and
// assigned last, so out and text may be the same string.
void joinStrings(CString &out, const CString &text) {
  std::string escaped;
  for (char c : str(text))
    escaped += c == ' ' ? std::string("%20") : c == '"' ? std::string("%22") : std::string(1, c);
  out = escaped.c_str();
}
// Removes the nine characters listed below rather than replacing them, so "a/b:c" becomes "abc".
// Different names can end up equal, and a name made only of such characters becomes empty.
CString makeValidFileName(const CString &name) {
  std::string out;
  for (char c : str(name))
    if (std::string("/\\:*?\"<>|").find(c) == std::string::npos)
      out += c;
  return CString(out.c_str());
}
// The hook is not stored, so setting one has no effect here.
void setCommandBarTraceHook(CommandBarTraceHook) {}
