// Stand-ins for the notification windows still to come: the kinds below on the real pager
// base, each printing the calls the engine makes as "gui <class>(<key>)::<call> <values>" and
// taking the size the test set when it is filled. The sticky-note, chat invitation, file
// transfer, overwrite question and printer pagers are the real ones: tests read their state
// ("ui pagers"), not their calls.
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
  if (dynamic_cast<const CfrmPagerError *>(p)) return "CfrmPagerError";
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
      name = dynamic_cast<CfrmPagerIMS *>(pager) != nullptr          ? "CfrmPagerIMS"
             : dynamic_cast<CfrmPagerChat *>(pager) != nullptr       ? "CfrmPagerChat"
             : dynamic_cast<CfrmPagerFTS *>(pager) != nullptr        ? "CfrmPagerFTS"
             : dynamic_cast<CfrmPagerOverwrite *>(pager) != nullptr  ? "CfrmPagerOverwrite"
             : dynamic_cast<CfrmPagerPSS *>(pager) != nullptr        ? "CfrmPagerPSS"
                                                                      : "CfrmPager";
    std::ostringstream out;
    out << "pager " << name << " id=" << pager->getKey() << " x=" << rect.left
        << " y=" << rect.top << " w=" << rect.Width() << " h=" << rect.Height() << " docked=" << pager->isDocked()
        << " visible=" << (::IsWindowVisible(pager->GetSafeHwnd()) ? 1 : 0);
    lines.push_back(out.str());
  }
  return lines;
}

} // namespace fakegui

namespace fakegui {
// A button of the transaction's security pager, pressed as the user presses it; 2147 is the
// countdown's end. False without such a pager.
bool clickSecurityPager(UINT transaction, UINT id) {
  for (CfrmPager *pager : livePagers()) {
    auto *security = dynamic_cast<CfrmPagerSecurity *>(pager);
    if (security == nullptr || security->getTransaction() != transaction || !::IsWindow(security->GetSafeHwnd()))
      continue;
    if (id == CfrmPagerSecurity::ID_TIMED_OUT) {
      // As the last tick does it: the count at 0, the countdown stopped, then the time-out.
      struct Countdown : CfrmPager {
        static void end(CfrmPager &pager) { pager.*(&Countdown::m_nCountdown) = 0; }
      };
      Countdown::end(*security);
      security->stopCountdown();
      security->timeOut();
      return true;
    }
    // A command the state shows no button for still reaches the pager's handler (the
    // manager's tests send every command in every state); a disabled button sends nothing.
    HWND from = nullptr;
    for (int i = 0; i < security->getButtonCount(); ++i) {
      NEB_CButton *button = security->getButton(i);
      if (UINT(button->GetDlgCtrlID()) != id)
        continue;
      if (!button->IsWindowEnabled())
        return false;
      from = button->GetSafeHwnd();
    }
    security->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(from));
    return true;
  }
  return false;
}
} // namespace fakegui

