// The service activity strip: its tabs and panes, and the blinking of busy tabs.
#include "CCEServiceActivityStrip.h"

#include "CCEChatWnd.h"
#include "CCETransferStatusWnd.h"
#include "CCEUIContext.h"
#include "CCEUserInfoWnd.h"
#include "CEMessages.h"
#include "CEResource.h"

namespace {

const UINT_PTR kBlinkTimer = 4545;
const UINT kBlinkPeriod = 300;
// Eight ticks of 300 ms make a cycle of 2.4 s, in which a busy tab's icon is gone for 0.3 s.
const int kBlinkPhases = 8;
const int kTicksPerDecision = 5; // the indicator is decided every 1.5 s
const UINT kTransferPaneId = 1001, kChatPaneId = 1002, kInfoPaneId = 1003;
const int kTransferIcon = 17, kChatIcon = 18, kInfoIcon = 0;

struct TabLook {
  UINT label;
  int icon;
  COLORREF colour;
};
// A row's position is its tab's index, as createTabsAndPanes inserts them in this order.
const TabLook kTabs[] = {{IDS_CE_TAB_TRANSFERS, kTransferIcon, RGB(239, 244, 11)},
                         {IDS_CE_TAB_CHAT, kChatIcon, RGB(148, 173, 239)},
                         {IDS_CE_TAB_INFO, kInfoIcon, RGB(134, 248, 7)}};

} // namespace

// Only the pane objects are made here; their windows follow in WM_CREATE, which is why other
// methods check for a window first.
CCEServiceActivityStrip::CCEServiceActivityStrip()
    : m_pTransfer(std::make_unique<CCETransferStatusWnd>()), m_pChat(std::make_unique<CCEChatWnd>()),
      m_pInfo(std::make_unique<CCEUserInfoWnd>()) {}

CCEServiceActivityStrip::~CCEServiceActivityStrip() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEServiceActivityStrip::Create(DWORD style, const RECT &rect, CWnd *parent, CWnd *owner, UINT id) {
  // The owner receives the indicator messages and need not be the parent window.
  m_pOwner = owner;
  return create(0, style, rect, parent, id);
}

LRESULT CCEServiceActivityStrip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: {
    // The base class handles creation first, and tabs and panes are added only if it succeeded.
    const LRESULT created = NEB_CTabStrip::WindowProc(message, wParam, lParam);
    if (created != -1) createTabsAndPanes();
    return created;
  }
  case WM_DESTROY:
    // The timer and the pane windows go before the base class handles the message; the pane
    // objects stay until the strip itself is destroyed.
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    for (CWnd *pane : {static_cast<CWnd *>(m_pTransfer.get()), static_cast<CWnd *>(m_pChat.get()),
                       static_cast<CWnd *>(m_pInfo.get())})
      if (pane->GetSafeHwnd()) pane->DestroyWindow();
    break;
  case WM_SIZE: {
    // The base class takes in the new size first, so that the panes are placed by the new display
    // area.
    const LRESULT sized = NEB_CTabStrip::WindowProc(message, wParam, lParam);
    placePanes();
    return sized;
  }
  case WM_TIMER:
    if (wParam != kBlinkTimer) break;
    onTick();
    return 0;
  default:
    // From 0xC000 up lie the messages registered by name at run time, which cannot be case labels.
    // They go to route and then still to the base class.
    if (message >= 0xC000) route(message, wParam, lParam);
    break;
  }
  return NEB_CTabStrip::WindowProc(message, wParam, lParam);
}

void CCEServiceActivityStrip::createTabsAndPanes() {
  CCEUIContext &context = CCEUIContext::instance();
  SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  setImageList(context.m_pImageList12.get());
  for (int tab = 0; tab < 3; ++tab) {
    CString label;
    label.LoadString(kTabs[tab].label);
    insertItem(tab, label, kTabs[tab].icon, kTabs[tab].colour);
  }
  // Room for the current tab's raised edge at the band's end and bottom.
  m_rcBand.right += 5;
  m_rcBand.bottom += 1;
  const RECT none{0, 0, 0, 0};
  m_pTransfer->Create(WS_CHILD, none, this, kTransferPaneId);
  m_pChat->Create(WS_CHILD, none, this, kChatPaneId);
  m_pInfo->Create(WS_CHILD, none, this, kInfoPaneId);
  placePanes();
  // A service may have been set busy before the window existed, when runTimer could do nothing;
  // the timer is started here for that case.
  runTimer(!atRest());
}

void CCEServiceActivityStrip::placePanes() {
  RECT page{};
  if (!getDisplayRect(page)) return;
  for (CWnd *pane : {static_cast<CWnd *>(m_pTransfer.get()), static_cast<CWnd *>(m_pChat.get()),
                     static_cast<CWnd *>(m_pInfo.get())})
    if (pane->GetSafeHwnd()) pane->MoveWindow(&page, TRUE);
}

void CCEServiceActivityStrip::onSelChange(int, int newIndex) {
  if (m_pTransfer->GetSafeHwnd()) m_pTransfer->ShowWindow(newIndex == TabTransfer ? SW_SHOW : SW_HIDE);
  // The chat pane is told through its own showPane, unlike the other two, which are simply shown
  // or hidden.
  if (m_pChat->GetSafeHwnd()) m_pChat->showPane(newIndex == TabChat);
  if (m_pInfo->GetSafeHwnd()) m_pInfo->ShowWindow(newIndex == TabInfo ? SW_SHOW : SW_HIDE);
}

void CCEServiceActivityStrip::showService(int service) {
  switch (service) {
  case ServiceTransfer: setCurSel(TabTransfer); break;
  case ServiceChat: setCurSel(TabChat); break;
  case ServiceInfo: setCurSel(TabInfo); break;
  default: break;
  }
}

BOOL CCEServiceActivityStrip::isServiceActive(int service) const {
  // The info service has no busy state, so it and unknown numbers give FALSE.
  if (service == ServiceTransfer) return m_bTransferActive;
  if (service == ServiceChat) return m_bChatActive;
  return FALSE;
}

// -- the blinking and the indicator

void CCEServiceActivityStrip::setChatActive(int active) {
  m_bChatActive = active != 0;
  // Starts the timer but does not stop it: when a service goes idle, onTick still has to bring
  // back a hidden icon and reset the indicator.
  if (!atRest()) runTimer(true);
}

void CCEServiceActivityStrip::setTransferActive(int active) {
  m_bTransferActive = active != 0;
  if (!atRest()) runTimer(true);
}

void CCEServiceActivityStrip::runTimer(bool run) {
  // Does nothing when the timer is already in the wanted state, so repeated busy calls do not
  // restart the period. If SetTimer fails, the id stays zero and the next call tries again.
  if (GetSafeHwnd() == nullptr || (m_nTimer != 0) == run) return;
  if (run) {
    m_nTimer = SetTimer(kBlinkTimer, kBlinkPeriod, nullptr);
    return;
  }
  KillTimer(m_nTimer);
  m_nTimer = 0;
}

void CCEServiceActivityStrip::onTick() {
  m_nBlinkPhase = (m_nBlinkPhase + 1) % kBlinkPhases;
  blink(TabTransfer, m_bTransferActive, kTransferIcon);
  blink(TabChat, m_bChatActive, kChatIcon);
  // Ticks count only while there is something to do; every fifth one decides, and the owner hears
  // of it only when the indicator changes.
  if (!atRest() && ++m_nTicks >= kTicksPerDecision) {
    m_nTicks = 0;
    const int next = nextIndicator();
    if (next != m_nIndicator) {
      m_nIndicator = next;
      if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->PostMessage(WM_SHOW_SERVICEACTIVITY, WPARAM(next), 0);
    }
  }
  // idle, with every tab's icon back: nothing to blink or decide until a service is busy again
  if (atRest()) {
    m_nTicks = 0;
    runTimer(false);
  }
}

// A busy tab that is not shown loses its icon for one tick in eight.
void CCEServiceActivityStrip::blink(int tab, bool busy, int icon) {
  // The icon is missing only in phase 7 of 0 to 7; in other phases, or once the service is idle or
  // its tab is shown, the same code puts it back.
  const bool hidden = m_nBlinkPhase == kBlinkPhases - 1 && busy && getCurSel() != tab;
  const int image = hidden ? -1 : icon;
  // Set only on a change, so that most ticks do not touch the tab.
  if (getItemImage(tab) != image) setItemImage(tab, image);
}

// With both services busy the indicator cycles none, file transfer, chat.
int CCEServiceActivityStrip::nextIndicator() const {
  // 0 is none, 1 file transfer and 2 chat, so both busy gives 0, 1, 2, 0. With only chat busy it
  // alternates 0 and 2; an indicator left at 1 by a finished transfer goes to 0 first. With none
  // busy it returns to 0.
  if (m_bChatActive && m_bTransferActive) return (m_nIndicator + 1) % 3;
  if (m_bChatActive) return m_nIndicator == 0 ? 2 : 0;
  if (m_bTransferActive) return m_nIndicator == 0 ? 1 : 0;
  return 0;
}
