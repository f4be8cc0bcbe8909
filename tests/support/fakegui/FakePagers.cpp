// Stand-ins for the notification windows: hidden popups of the size the test set, docked
// from creation, that print each call as "gui <class>(<id>)::<call> <values>".
#include "FakeGui.h"

#include "CfrmPagerKinds.h"
#include "CSecurityManager.h"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <vector>


// The class layer's lists walk only through a mutable GetNext.
template <class List> static List &walk(const List &list) { return const_cast<List &>(list); }

namespace fakegui {
namespace {
int g_width = 200, g_height = 100;
std::vector<CfrmPager *> g_live;

std::string str(const CString &value) {
  std::string text = static_cast<LPCTSTR>(value);
  for (char &c : text)
    if (c == '\n')
      c = '|';
  return text;
}
} // namespace

void setPagerSize(int width, int height) {
  g_width = width;
  g_height = height;
}

std::vector<std::string> pagers() {
  std::vector<std::string> lines;
  for (CfrmPager *pager : g_live) {
    if (!::IsWindow(pager->GetSafeHwnd()))
      continue;
    CRect rect;
    pager->GetWindowRect(&rect);
    char name[128] = {};
    ::GetWindowTextA(pager->GetSafeHwnd(), name, sizeof name - 1);
    std::ostringstream out;
    out << "pager " << name << " id=" << pager->getId() << " x=" << rect.left << " y=" << rect.top
        << " w=" << rect.Width() << " h=" << rect.Height() << " docked=" << pager->getPagerId()
        << " visible=" << (::IsWindowVisible(pager->GetSafeHwnd()) ? 1 : 0);
    lines.push_back(out.str());
  }
  return lines;
}

} // namespace fakegui

using fakegui::str;

CfrmPager::CfrmPager() { fakegui::g_live.push_back(this); }
CfrmPager::~CfrmPager() {
  auto &live = fakegui::g_live;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void CfrmPager::report(const CString &call, const CString &values) const {
  std::ostringstream out;
  out << "gui " << className() << "(" << m_uId << ")::" << static_cast<LPCTSTR>(call);
  if (!values.IsEmpty())
    out << " " << str(values);
  fakegui::print(out.str());
}

BOOL CfrmPager::Create(int user, CAppEngine *engine, UINT id, CUIScheme *) {
  m_pEngine = engine;
  m_nUser = user;
  m_uId = id;
  report("Create", CString(std::to_string(user).c_str()));
  return CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), className(), WS_POPUP, 0, 0, fakegui::g_width,
                  fakegui::g_height, nullptr, nullptr);
}
void CfrmPager::fill() { report("fill"); }
void CfrmPager::setValue(UINT value) { report("setValue", CString(std::to_string(value).c_str())); }
void CfrmPager::defaultAction() { report("defaultAction"); }
void CfrmPager::finish() { report("finish"); }
void CfrmPager::setState(int state) { report("setState", CString(std::to_string(state).c_str())); }
void CfrmPager::startFlashing() { report("startFlashing"); }
void CfrmPager::onUserUpdate(int user, const CString &name) {
  if (user == m_nUser)
    report("onUserUpdate", CString(std::to_string(user).c_str()) + " " + name);
}
void CfrmPager::moveTo(int x, int y, UINT anchor) {
  m_position = POINT{x, y};
  m_uAnchor = anchor;
  CRect rect;
  GetWindowRect(&rect);
  int left = (anchor & ANCHOR_RIGHT) != 0 ? x - rect.Width() : x;
  int top = (anchor & ANCHOR_BOTTOM) != 0 ? y - rect.Height() : y;
  SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CfrmPager::setCaption(const CString &text) {
  m_strCaption = text;
  report("setCaption", text);
}
void CfrmPager::setMessageText(const CString &text, int id, BOOL wrap) {
  if (!text.IsEmpty())
    report("setMessageText", text + " | " + std::to_string(id).c_str() + " " + std::to_string(wrap).c_str());
}
void CfrmPager::setHeaderText(const CString &text) {
  if (!text.IsEmpty())
    report("setHeaderText", text);
}
void CfrmPager::setButtons(int shown) { report("setButtons", CString(std::to_string(shown).c_str())); }
void CfrmPager::setIcon(HICON) {}
void CfrmPager::setFirstButtonText(const CString &path) {
  if (!path.IsEmpty())
    report("setFirstButtonText", path);
}
void CfrmPager::setSecondButtonText(const CString &path) {
  if (!path.IsEmpty())
    report("setSecondButtonText", path);
}
void CfrmPager::startCountdown(int seconds) { report("startCountdown", CString(std::to_string(seconds).c_str())); }

// ---- progress rows ----
namespace {
CString n(long long value) { return CString(std::to_string(value).c_str()); }
} // namespace

void CfrmPagerProgress::setTransactionHandle(int width) {
  m_nWidth = width;
  report("setTransactionHandle", n(width));
}
void CfrmPagerProgress::setTransaction(int mode, const CString &peer, int handle, int count) {
  m_nMode = mode;
  report("setTransaction", n(mode) + " " + peer + " " + n(handle) + " " + n(count));
}
int CfrmPagerProgress::addItem(const CString &name, int user) {
  report("addItem", name + " " + n(user));
  return 0;
}
void CfrmPagerProgress::markItemResponding(int user) { report("markItemResponding", n(user)); }
BOOL CfrmPagerProgress::advanceItemProgress(const CString &name) {
  report("advanceItemProgress", name);
  return TRUE;
}
BOOL CfrmPagerProgress::setItemProgress(const CString &name, int count) {
  report("setItemProgress", name + " " + n(count));
  return TRUE;
}
void CfrmPagerProgress::setItemProgressPos(int item, int position) {
  report("setItemProgressPos", n(item) + " " + n(position));
}
void CfrmPagerProgress::setItemStatusText(int item, const CString &text) {
  report("setItemStatusText", n(item) + " " + text);
}
void CfrmPagerProgress::completeItem(int item) { report("completeItem", n(item)); }
void CfrmPagerProgress::completeItemWithErrors(int item) { report("completeItemWithErrors", n(item)); }
void CfrmPagerProgress::showConnectionLost() { report("showConnectionLost"); }
void CfrmPagerProgress::showDenied() { report("showDenied"); }
void CfrmPagerProgress::showCancelled() { report("showCancelled"); }
void CfrmPagerProgress::showTimedOut() { report("showTimedOut"); }
void CfrmPagerProgress::setMode1() { m_nMode = 1; }
void CfrmPagerProgress::setMode2() { m_nMode = 2; }

// ---- kinds ----
void CfrmPagerIMS::setSender(const CUserInfo &sender) {
  m_nSender = sender.m_nUserId;
  report("setSender", n(sender.m_nUserId) + " " + sender.m_strName);
}
void CfrmPagerIMS::setNoteText(const CString &text) { report("setNoteText", text); }
void CfrmPagerIMS::enableReply(BYTE enable) { report("enableReply", n(enable)); }

void CfrmPagerChat::setSubject(const CString &subject) {
  m_strSubject = subject;
  report("setSubject", subject);
}

void CfrmPagerFTS::setIncomingFiles(int mode, const CString &senderName, int sender,
                                    const CList<NEB_CFileInfo, const NEB_CFileInfo &> &files, int email) {
  CString names;
  for (POSITION at = files.GetHeadPosition(); at != nullptr;) {
    const NEB_CFileInfo &file = walk(files).GetNext(at);
    names += " [" + file.m_strName + " " + n(static_cast<long long>(file.m_uSize)) + "]";
  }
  report("setIncomingFiles", n(mode) + " " + senderName + " " + n(sender) + " " + n(email) + names);
  setTransaction(mode, senderName, sender, int(files.GetCount()));
}
void CfrmPagerFTS::setOutgoingFiles(int mode, const CString &text, int handle, const CStringArray &files, int flag) {
  report("setOutgoingFiles", n(mode) + " " + n(handle) + " " + n(files.GetSize()) + " " + n(flag) + text);
  setTransaction(mode, text, handle, int(files.GetSize()));
}
void CfrmPagerFTS::setFileSaved(int index, const CString &name) { report("setFileSaved", n(index) + " " + name); }
void CfrmPagerFTS::setFileStatus(int index, const CString &text) { report("setFileStatus", n(index) + " " + text); }
BOOL CfrmPagerFTS::findItem(int item) {
  report("findItem", n(item));
  return TRUE;
}

void CfrmPagerOverwrite::setFile(UINT transaction, const CString &fullPath) {
  m_uTransaction = transaction;
  report("setFile", n(transaction) + " " + fullPath);
}
void CfrmPagerOverwrite::cancel() { report("cancel"); }

void CfrmPagerPSS::addFileLine(const CString &text, int indent) {
  if (indent == 1 && m_lines.GetSize() == 0)
    return;
  CString line = indent == 1 ? "    " + text : text;
  m_lines.Add(line);
  report("addFileLine", line);
}

void CfrmPagerNORS::setRequest(int mode, const CString &peerName, int peer,
                               const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases) {
  setTransaction(mode, peerName, peer, int(databases.GetCount()));
}
void CfrmPagerNORS::showNoReplicaFound(int item) { report("showNoReplicaFound", n(item)); }
void CfrmPagerNORS::showTimeMisalignment(int item) { report("showTimeMisalignment", n(item)); }
void CfrmPagerNORS::showBusy(int item) { report("showBusy", n(item)); }
int CfrmPagerNORS::getItem(int) { return 0; }
void CfrmPagerNORS::setStatistics(const CList<CNORSDatabaseStats, const CNORSDatabaseStats &> &statistics) {
  report("setStatistics", n(statistics.GetCount()));
}

CfrmPagerSecurity::CfrmPagerSecurity(UINT transaction, int outgoing, int user, const CString &peerName,
                                     CSecurityManager *manager)
    : m_pManager(manager), m_uTransaction(transaction), m_nOutgoing(outgoing), m_nPeer(user), m_strPeerName(peerName) {}
void CfrmPagerSecurity::setPeer(const CString &name, int user) {
  m_strPeerName = name;
  m_nPeer = user;
}
void CfrmPagerSecurity::setMessage(const CString &text) { report("setMessage", text); }
void CfrmPagerSecurity::showCancelledByInitiator() {
  m_bActive = false;
  report("showCancelledByInitiator");
}
void CfrmPagerSecurity::showDenied() {
  m_bActive = false;
  report("showDenied");
}
void CfrmPagerSecurity::showTimedOut() {
  m_bActive = false;
  report("showTimedOut");
}

namespace fakegui {
// A button of the transaction's security pager, as the window posts it: the id and the
// transaction to the security manager's window. False without such a pager.
bool clickSecurityPager(UINT transaction, UINT id) {
  for (CfrmPager *pager : g_live) {
    auto *security = dynamic_cast<CfrmPagerSecurity *>(pager);
    if (security == nullptr || security->getTransaction() != transaction || security->getManager() == nullptr)
      continue;
    // The countdown's end is the pager's own: it shows the timed-out caption first.
    if (id == 2147)
      security->setActive(false);
    return ::PostMessageA(security->getManager()->GetSafeHwnd(), RegisterWindowMessageA("WM_SECURITYPAGER_COMMAND"),
                          id, transaction) != FALSE;
  }
  return false;
}
} // namespace fakegui

void CfrmPagerICS::startConnecting() { report("startConnecting"); }
void CfrmPagerICS::startRetryTimer() { report("startRetryTimer"); }

CfrmPagerPDS::CfrmPagerPDS(CGSI *gsi, const SYSTEMTIME &start, const SYSTEMTIME &end, UINT request)
    : m_pGSI(gsi), m_start(start), m_end(end), m_uRequest(request) {}

void CfrmPagerCardControl::addStatusLine(const CString &text) { report("addStatusLine", text); }
void CfrmPagerCardControl::disableCancel() { report("disableCancel"); }
void CfrmPagerCardControl::setStatusText(const CString &text) { report("setStatusText", text); }
void CfrmPagerCardControl::startCloseTimer() { report("startCloseTimer"); }

void CfrmPagerConnectResource::setRequestId(int type) { report("setRequestId", n(type)); }
void CfrmPagerConnectResource::startAnimation() { report("startAnimation"); }
