// Stand-ins for the notification windows still to come: the kinds below on the real pager
// base, each printing the calls the engine makes as "gui <class>(<key>)::<call> <values>" and
// taking the size the test set when it is filled. The sticky-note and chat invitation pagers
// are the real ones.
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

// The stand-in kinds' names; none for the real ones.
const char *standInName(const CfrmPager &pager) {
  const CfrmPager *p = &pager;
  if (dynamic_cast<const CfrmPagerFTS *>(p)) return "CfrmPagerFTS";
  if (dynamic_cast<const CfrmPagerOverwrite *>(p)) return "CfrmPagerOverwrite";
  if (dynamic_cast<const CfrmPagerError *>(p)) return "CfrmPagerError";
  if (dynamic_cast<const CfrmPagerPSS *>(p)) return "CfrmPagerPSS";
  if (dynamic_cast<const CfrmPagerSecurity *>(p)) return "CfrmPagerSecurity";
  if (dynamic_cast<const CfrmPagerCardControl *>(p)) return "CfrmPagerCardControl";
  if (dynamic_cast<const CfrmPagerConnectResource *>(p)) return "CfrmPagerConnectResource";
  return nullptr;
}

// The stand-ins' size, set through the base's own fields.
struct Sizer : CfrmPager {
  static void force(CfrmPager &pager, int width, int height) {
    pager.*(&Sizer::m_nWidth) = width;
    pager.*(&Sizer::m_nHeight) = height;
    ::SetWindowPos(pager.GetSafeHwnd(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

void report(const CfrmPager &pager, const std::string &call, const CString &values = CString()) {
  const char *name = standInName(pager);
  if (name == nullptr)
    return;
  std::ostringstream out;
  out << "gui " << name << "(" << pager.getKey() << ")::" << call;
  if (!values.IsEmpty())
    out << " " << str(values);
  print(out.str());
}

// The base's operations under the names the engine's tests know them by.
void observe(const CfrmPager &pager, const char *operation, const CString &values) {
  const std::string op = operation;
  if (op == "Create" && std::find(g_live.begin(), g_live.end(), &pager) == g_live.end())
    g_live.push_back(const_cast<CfrmPager *>(&pager));
  if (op == "destroyed") {
    g_live.erase(std::remove(g_live.begin(), g_live.end(), &pager), g_live.end());
    return;
  }
  if (standInName(pager) == nullptr)
    return;
  if (op == "updateButtons") {
    report(pager, "fill");
    Sizer::force(const_cast<CfrmPager &>(pager), g_width, g_height);
  } else if (op == "peerCancelled") {
    report(pager, "setValue", values);
  } else if (op == "completed") {
    report(pager, "finish");
  } else if (op == "permissionRefused") {
    report(pager, "setState", values);
  } else if (op == "timeOut") {
    report(pager, "defaultAction");
  } else if (op == "setWidth") {
    report(pager, "setTransactionHandle", values);
  } else if (op == "setInfoLine") {
    if (!values.IsEmpty())
      report(pager, "setHeaderText", values);
  } else if (op == "showInfoLine") {
    report(pager, "setButtons", values);
  } else if (op == "setPicture" || op == "setPictureFile") {
    if (!values.IsEmpty())
      report(pager, op == "setPicture" ? "setFirstButtonText" : "setSecondButtonText", values);
  } else if (op == "setMessageText") {
    if (values.Left(3) != " | ")
      report(pager, op, values);
  } else {
    report(pager, op, values);
  }
}

struct Install {
  Install() { CfrmPager::setCallObserver(observe); }
} g_install;
} // namespace

void setPagerSize(int width, int height) {
  g_width = width;
  g_height = height;
}

// The pagers that exist, oldest first.
std::vector<CfrmPager *> livePagers() { return g_live; }

std::vector<std::string> pagers() {
  std::vector<std::string> lines;
  for (CfrmPager *pager : livePagers()) {
    if (!::IsWindow(pager->GetSafeHwnd()))
      continue;
    CRect rect;
    pager->GetWindowRect(&rect);
    const char *name = standInName(*pager);
    if (name == nullptr)
      name = dynamic_cast<CfrmPagerIMS *>(pager) != nullptr ? "CfrmPagerIMS"
             : dynamic_cast<CfrmPagerChat *>(pager) != nullptr ? "CfrmPagerChat" : "CfrmPager";
    std::ostringstream out;
    out << "pager " << name << " id=" << pager->getKey() << " x=" << rect.left
        << " y=" << rect.top << " w=" << rect.Width() << " h=" << rect.Height() << " docked=" << pager->isDocked()
        << " visible=" << (::IsWindowVisible(pager->GetSafeHwnd()) ? 1 : 0);
    lines.push_back(out.str());
  }
  return lines;
}

} // namespace fakegui

namespace {
CString n(long long value) { return CString(std::to_string(value).c_str()); }
void report(const CfrmPager *pager, const std::string &call, const CString &values = CString()) {
  fakegui::report(*pager, call, values);
}
} // namespace

// ---- kinds ----
void CfrmPagerFTS::setIncomingFiles(int mode, const CString &senderName, int sender,
                                    const CList<NEB_CFileInfo, const NEB_CFileInfo &> &files, int email) {
  CString names;
  for (POSITION at = files.GetHeadPosition(); at != nullptr;) {
    const NEB_CFileInfo &file = walk(files).GetNext(at);
    names += " [" + file.m_strName + " " + n(static_cast<long long>(file.m_uSize)) + "]";
  }
  report(this, "setIncomingFiles", n(mode) + " " + senderName + " " + n(sender) + " " + n(email) + names);
  setTransaction(mode, senderName, sender, int(files.GetCount()));
}
void CfrmPagerFTS::setOutgoingFiles(int mode, const CString &text, int handle, const CStringArray &files, int flag) {
  report(this, "setOutgoingFiles", n(mode) + " " + n(handle) + " " + n(files.GetSize()) + " " + n(flag) + text);
  setTransaction(mode, text, handle, int(files.GetSize()));
}
void CfrmPagerFTS::setFileSaved(int index, const CString &name) { report(this, "setFileSaved", n(index) + " " + name); }
void CfrmPagerFTS::setFileStatus(int index, const CString &text) { report(this, "setFileStatus", n(index) + " " + text); }
BOOL CfrmPagerFTS::findItem(int item) {
  report(this, "findItem", n(item));
  return TRUE;
}

void CfrmPagerOverwrite::setFile(UINT transaction, const CString &fullPath) {
  m_uTransaction = transaction;
  report(this, "setFile", n(transaction) + " " + fullPath);
}
void CfrmPagerOverwrite::cancel() { report(this, "cancel"); }

void CfrmPagerPSS::addFileLine(const CString &text, int indent) {
  if (indent == 1 && m_lines.GetSize() == 0)
    return;
  CString line = indent == 1 ? "    " + text : text;
  m_lines.Add(line);
  report(this, "addFileLine", line);
}

CfrmPagerSecurity::CfrmPagerSecurity(UINT transaction, int outgoing, int user, const CString &peerName,
                                     CSecurityManager *manager)
    : m_pManager(manager), m_uTransaction(transaction), m_nOutgoing(outgoing), m_nPeer(user), m_strPeerName(peerName) {}
void CfrmPagerSecurity::setPeer(const CString &name, int user) {
  m_strPeerName = name;
  m_nPeer = user;
}
void CfrmPagerSecurity::setMessage(const CString &text) { report(this, "setMessage", text); }
void CfrmPagerSecurity::showCancelledByInitiator() {
  m_bActive = false;
  report(this, "showCancelledByInitiator");
}
void CfrmPagerSecurity::showDenied() {
  m_bActive = false;
  report(this, "showDenied");
}
void CfrmPagerSecurity::showTimedOut() {
  m_bActive = false;
  report(this, "showTimedOut");
}

namespace fakegui {
// A button of the transaction's security pager, as the window posts it: the id and the
// transaction to the security manager's window. False without such a pager.
bool clickSecurityPager(UINT transaction, UINT id) {
  for (CfrmPager *pager : livePagers()) {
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

void CfrmPagerCardControl::addStatusLine(const CString &text) { report(this, "addStatusLine", text); }
void CfrmPagerCardControl::disableCancel() { report(this, "disableCancel"); }
void CfrmPagerCardControl::setStatusText(const CString &text) { report(this, "setStatusText", text); }
void CfrmPagerCardControl::startCloseTimer() { report(this, "startCloseTimer"); }
void CfrmPagerCardControl::setMode1() { m_nMode = 1; }
void CfrmPagerCardControl::setMode2() { m_nMode = 2; }

void CfrmPagerConnectResource::setRequestId(int type) { report(this, "setRequestId", n(type)); }
void CfrmPagerConnectResource::startAnimation() { report(this, "startAnimation"); }
