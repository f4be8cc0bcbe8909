// Stand-ins for the security windows, for the engine's own tests: the step dialog, the
// certificate file dialog, the certificate browser and the generate-certificate dialog. They print each call as "gui <class>::<call> <values>", answer from the
// test's script, and post their commands to the security manager's window as the windows do
// when the test clicks them.
#include "FakeGui.h"

#include "CSecurityManager.h"
#include "CfrmCertificateViewer.h"
#include "CfrmNewCertificateDlg.h"
#include "GSI_Text.h"
#include "NEB_COpenCertificateDlg.h"
#include "NEB_CSecurityDialog.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fakegui {
namespace {
// Dialogs whose window showPrompt has created, in the order shown. The pointers are not owned: the
// destructor takes a dialog out of the list, so the click functions never reach a destroyed one.
std::vector<NEB_CSecurityDialog *> g_dialogs;
std::vector<NEB_COpenCertificateDlg *> g_fileDialogs;
// close() leaves its dialog's address here and the loop in DoModal looks for it. DoModal removes
// the address again before it returns.
std::vector<NEB_COpenCertificateDlg *> g_closedFileDialogs;
// Set by the viewer's constructor and cleared by its destructor. It stays null while no viewer
// exists, and a click then returns false.
CfrmCertificateViewer *g_viewer = nullptr;

std::string shown(const CString &value) { return static_cast<LPCTSTR>(value); }
std::string number(long long value) { return std::to_string(value); }
} // namespace

std::vector<std::string> securityDialogs() {
  std::vector<std::string> lines;
  for (NEB_CSecurityDialog *dialog : g_dialogs)
    lines.push_back("kind=" + number(dialog->m_nKind) + " transaction=" + number(dialog->m_hTransaction) +
                    " user=" + number(dialog->m_hUser) + " flag=" + number(dialog->m_nBackToChoice));
  return lines;
}

// A negative kind matches any dialog, so kind -1 clicks the one shown first and still alive. The
// result is false when nothing matches or the message could not be posted.
bool clickSecurityDialog(int kind, UINT id, int option) {
  for (NEB_CSecurityDialog *dialog : g_dialogs) {
    if (kind >= 0 && dialog->m_nKind != kind)
      continue;
    // Stored before the post, so the choice is in place when the manager handles the command. A
    // negative option keeps the earlier choice; 0 is a real option.
    if (option >= 0)
      dialog->m_nSelectedOption = option;
    return dialog->postCommand(id);
  }
  return false;
}

bool clickCertificateViewer(UINT id) {
  if (g_viewer == nullptr)
    return false;
  return g_viewer->postCommand(id);
}

} // namespace fakegui

using fakegui::print;

// ---- the step dialog ----

NEB_CSecurityDialog::NEB_CSecurityDialog(int kind, UINT transaction, UINT user, const CString &text,
                                         CSecurityManager *manager, CAppEngine *engine, CUIScheme *scheme,
                                         int backToChoice, int role)
    : m_nKind(kind), m_hTransaction(transaction), m_hUser(user), m_strText(text), m_nBackToChoice(backToChoice),
      m_nRole(role), m_pManager(manager), m_pEngine(engine), m_pScheme(scheme), m_uCommandMessage(0) {}

// Also runs for dialogs that never got a window. They are not in the list, and the erase then
// removes nothing.
NEB_CSecurityDialog::~NEB_CSecurityDialog() {
  auto &live = fakegui::g_dialogs;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Takes one scripted answer and prints it with the dialog's values. With answer 1 the dialog gets
// a window and joins g_dialogs; another answer goes straight back to the caller, with no window. A
// result of 0 after a printed "-> 1" means that the window could not be created.
int NEB_CSecurityDialog::showPrompt(CWnd *) {
  std::string line = "gui NEB_CSecurityDialog::showPrompt kind=" + fakegui::number(m_nKind) +
                     " user=" + fakegui::number(m_hUser) + " flag=" + fakegui::number(m_nBackToChoice) +
                     " role=" + fakegui::number(m_nRole) + " text=" + fakegui::shown(m_strText);
  // One filled list is enough to print both, so local words "a b" with no peer words give "
  // words=a b|".
  if (!m_strLocalKeywords.IsEmpty() || !m_strPeerKeywords.IsEmpty())
    line += " words=" + fakegui::shown(m_strLocalKeywords) + "|" + fakegui::shown(m_strPeerKeywords);
  if (m_peerCertificate.m_szUserName[0] != 0)
    line += " peer=" + fakegui::shown(GSI_narrow(m_peerCertificate.m_szUserName));
  int answer = fakegui::nextAnswer("NEB_CSecurityDialog");
  print(line + " -> " + fakegui::number(answer));
  if (answer != 1)
    return answer;
  // A real window is needed because postCommand sends its handle along. Without WS_VISIBLE in the
  // style it stays hidden.
  if (!CreateEx(0, AfxRegisterWndClass(0), "NEB_CSecurityDialog", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr))
    return 0;
  m_strTitle = m_strText;
  // Listed only once the window exists, so a click found through the list has a handle to pass.
  fakegui::g_dialogs.push_back(this);
  return 1;
}

// Reports commands as handled without acting on them. What the test clicks goes through
// postCommand instead.
BOOL NEB_CSecurityDialog::OnCommand(WPARAM, LPARAM) { return TRUE; }

bool NEB_CSecurityDialog::postCommand(UINT id) {
  if (m_pManager == nullptr)
    return false;
  // RegisterWindowMessage gives the same number for the same string, so the string must match the
  // one the receiver registers. The command id travels in wParam and this dialog's handle in
  // lParam, which tells several open dialogs apart. True means queued, not yet handled.
  return ::PostMessageA(m_pManager->GetSafeHwnd(), RegisterWindowMessageA("WM_SECURITYDLG_COMMAND"), id,
                        reinterpret_cast<LPARAM>(GetSafeHwnd())) != FALSE;
}

// ---- the certificate file dialog ----

BEGIN_MESSAGE_MAP(NEB_COpenCertificateDlg, CFileDialog)
END_MESSAGE_MAP()

NEB_COpenCertificateDlg::NEB_COpenCertificateDlg(BOOL open, const CString &defaultExtension,
                                                 const CString &defaultName, DWORD flags, const CString &filter,
                                                 CWnd *parent, UINT transaction, UINT user, CAppEngine *engine)
    : CFileDialog(open, defaultExtension, defaultName, flags, filter, parent), m_hTransaction(transaction),
      m_hUser(user), m_pEngine(engine) {}
// The answered paths, each as long as the test made it: the engine, not the dialog, must
// refuse a path longer than the service takes.
static std::map<const NEB_COpenCertificateDlg *, std::vector<TCHAR>> g_answeredPaths;
// m_ofn.lpstrFile points into this buffer after DoModal, so the buffer has to live as long as the
// dialog.
NEB_COpenCertificateDlg::~NEB_COpenCertificateDlg() { g_answeredPaths.erase(this); }
BOOL NEB_COpenCertificateDlg::OnInitDialog() { return TRUE; }

// The answer -1 keeps the dialog open, taking the thread's messages, until close() ends it
// (or ten minutes pass): a status that ends the transaction can then arrive meanwhile.
// The path the test answers, as GetPathName gives it after OK.
INT_PTR NEB_COpenCertificateDlg::DoModal() {
  int answer = fakegui::nextAnswer("NEB_COpenCertificateDlg");
  CString path = fakegui::text("NEB_COpenCertificateDlg", "path", CString());
  // Copied before lpstrFile is pointed at the answer below, so the printed line shows the name the
  // engine proposed.
  CString name = m_ofn.lpstrFile;
  // Other dialogs may add entries while this one waits; a std::map does not move existing entries,
  // so the pointer stored in m_ofn stays valid.
  std::vector<TCHAR> &answered = g_answeredPaths[this];
  // The extra 1 takes in the terminating null: "a.p12" has 5 characters and fills 6.
  answered.assign(static_cast<LPCTSTR>(path), static_cast<LPCTSTR>(path) + path.GetLength() + 1);
  m_ofn.lpstrFile = answered.data();
  m_ofn.nMaxFile = DWORD(answered.size());
  // The hook and explorer flags are masked out, so the printed number holds just the remaining
  // flags.
  print("gui NEB_COpenCertificateDlg::DoModal " + std::string(m_bOpenFileDialog ? "open" : "save") + " " +
        fakegui::shown(m_strTitle) + " | " + fakegui::shown(name) + fakegui::shown(m_strDefExt) + " | " +
        fakegui::shown(m_strFilter) + " | " + std::to_string(m_ofn.Flags & ~DWORD(OFN_ENABLEHOOK | OFN_EXPLORER)));
  if (answer != -1)
    return answer;
  fakegui::g_fileDialogs.push_back(this);
  auto closed = [this] {
    auto &all = fakegui::g_closedFileDialogs;
    return std::find(all.begin(), all.end(), this) != all.end();
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  MSG message;
  while (!closed() && std::chrono::steady_clock::now() < until) {
    // The null window filter takes messages for any window of this thread. That lets the engine
    // work on while its caller is held here, and lets a handler call close().
    if (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    } else {
      // Rests briefly when the queue is empty instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  auto &live = fakegui::g_fileDialogs;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // Has to be read before the erase below, which removes the very entry it looks for.
  const bool wasClosed = closed();
  auto &ended = fakegui::g_closedFileDialogs;
  // A later dialog could be allocated at the same address and would count as closed at once if the
  // entry stayed.
  ended.erase(std::remove(ended.begin(), ended.end(), this), ended.end());
  // 3 differs from both IDOK (1) and IDCANCEL (2), so an end through close() can be told from the
  // time running out.
  return wasClosed ? 3 : IDCANCEL;
}

// Just records the request; DoModal returns once the handler that called this has come back to its
// loop. The list has no lock, so the call belongs on the thread that runs DoModal.
void NEB_COpenCertificateDlg::close() {
  print("gui NEB_COpenCertificateDlg::close " + std::to_string(m_hTransaction));
  fakegui::g_closedFileDialogs.push_back(this);
}

// ---- the certificate browser ----

namespace fakegui {
namespace {
CStringList g_viewerUids;
}
} // namespace fakegui

BEGIN_MESSAGE_MAP(CfrmCertificateViewer, CDialog)
END_MESSAGE_MAP()

CfrmCertificateViewer::CfrmCertificateViewer(CWnd *, CSecurityManager *manager, CUIScheme *, CAppEngine *engine)
    : CDialog(IDD), m_pManager(manager), m_pScheme(nullptr), m_pEngine(engine), m_uCommandMessage(0) {
  // The window is made here, hidden, and not from the dialog template, so it exists as soon as the
  // object does.
  CreateEx(0, AfxRegisterWndClass(0), "Security Certificate Browser", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr);
  fakegui::g_viewer = this;
  print("gui CfrmCertificateViewer::create");
}

CfrmCertificateViewer::~CfrmCertificateViewer() {
  // If a second viewer was created before this one is destroyed, g_viewer already points to the
  // second and must keep doing so.
  if (fakegui::g_viewer == this)
    fakegui::g_viewer = nullptr;
  print("gui CfrmCertificateViewer::destroy");
}

// Prints the count as given, then the UIDs. A null array is accepted: a count of 2 with null
// prints "2" and no UIDs.
void CfrmCertificateViewer::RefreshCertificateList(int count, const LUM_MMS_TCertificateInfo *infos) {
  std::string line = "gui CfrmCertificateViewer::RefreshCertificateList " + std::to_string(count);
  fakegui::g_viewerUids.RemoveAll();
  for (int i = 0; i < count && infos != nullptr; ++i) {
    CString uid = GSI_narrow(infos[i].m_szUID);
    fakegui::g_viewerUids.AddTail(uid);
    line += " " + fakegui::shown(uid);
  }
  print(line);
}

// The test's "selected" answer: the UIDs the user selected, separated by commas.
const char *CfrmCertificateViewer::getSelectedCertificate() {
  CString all = fakegui::text("CfrmCertificateViewer", "selected", CString());
  int comma = all.Find(',');
  // Kept in a member because the returned pointer refers to its text; the next call replaces it.
  // "A,B" gives "A", and an empty answer gives null.
  m_strSelected = comma < 0 ? all : all.Left(comma);
  return m_strSelected.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strSelected);
}

// Appends to the caller's list without emptying it first. For "A,,B" the pieces start at 0, 2 and
// 3; the middle one is empty and is skipped, so "A" and "B" are added.
void CfrmCertificateViewer::getSelectedCertificates(CStringList &uids) {
  CString all = fakegui::text("CfrmCertificateViewer", "selected", CString());
  int at = 0;
  while (at < all.GetLength()) {
    int comma = all.Find(',', at);
    // The last piece has no comma after it and runs to the end of the text.
    if (comma < 0)
      comma = all.GetLength();
    if (comma > at)
      uids.AddTail(all.Mid(at, comma - at));
    at = comma + 1;
  }
}

// Takes one scripted answer; IDOK and IDYES both confirm, and any other value declines.
bool CfrmCertificateViewer::confirmRemoveCertificate(const CString &uid) {
  int answer = fakegui::nextAnswer("CfrmCertificateViewer");
  print("gui CfrmCertificateViewer::confirmRemoveCertificate " + fakegui::shown(uid) + " -> " + std::to_string(answer));
  return answer == IDOK || answer == IDYES;
}

// Reports success without changing the scripted selection, so a later call for the selected UIDs
// still returns what the script says.
bool CfrmCertificateViewer::removeCertificateItem(const CString &uid) {
  print("gui CfrmCertificateViewer::removeCertificateItem " + fakegui::shown(uid));
  return true;
}

void CfrmCertificateViewer::ViewCertificate(const CString &uid) {
  print("gui CfrmCertificateViewer::ViewCertificate " + fakegui::shown(uid));
}

void CfrmCertificateViewer::DoDataExchange(CDataExchange *) {}
BOOL CfrmCertificateViewer::OnInitDialog() { return TRUE; }
// Stops commands before CDialog's own handling, where IDOK or IDCANCEL would end the dialog.
BOOL CfrmCertificateViewer::OnCommand(WPARAM, LPARAM) { return TRUE; }
BOOL CfrmCertificateViewer::OnNotify(WPARAM, LPARAM, LRESULT *) { return TRUE; }

// Works as the step dialog's postCommand does, but under its own message name and with 0 in lParam
// instead of a window handle.
bool CfrmCertificateViewer::postCommand(UINT id) {
  if (m_pManager == nullptr)
    return false;
  return ::PostMessageA(m_pManager->GetSafeHwnd(), RegisterWindowMessageA("WM_CERTVIEWER_COMMAND"), id, 0) != FALSE;
}

// ---- the generate-certificate dialog ----

BEGIN_MESSAGE_MAP(CfrmNewCertificateDlg, CDialog)
END_MESSAGE_MAP()
CfrmNewCertificateDlg::CfrmNewCertificateDlg(int mode, CUIScheme *scheme, CWnd *)
    : CDialog(IDD), m_nMode(mode), m_pScheme(scheme) {}
CfrmNewCertificateDlg::~CfrmNewCertificateDlg() = default;
INT_PTR CfrmNewCertificateDlg::DoModal() {
  int result = fakegui::nextAnswer("CfrmNewCertificateDlg");
  // Printed before the names are replaced below, so the line shows the device name the caller had
  // set.
  print("gui CfrmNewCertificateDlg::DoModal " + std::to_string(m_nMode) + " " + fakegui::shown(m_strDeviceName) +
        " -> " + std::to_string(result));
  // Both names are filled in whatever the result is, a cancel included. Without a scripted device
  // name the caller's one stays.
  m_strUserName = fakegui::text("CfrmNewCertificateDlg", "user", "Test User");
  m_strDeviceName = fakegui::text("CfrmNewCertificateDlg", "device", m_strDeviceName);
  return result;
}
BOOL CfrmNewCertificateDlg::OnInitDialog() { return TRUE; }
void CfrmNewCertificateDlg::OnOK() {}
