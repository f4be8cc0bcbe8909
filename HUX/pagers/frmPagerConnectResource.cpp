// The resource connection pager: a cycling bar while the client connects to a peer's shared
// folder or printer, then the result with Close.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmPager_Text.h"
#include "PagersSecurity_Text.h"

#include <string>

namespace {
// Keeps a bar cycling while a connection is being made, then offers Close. startAnimation() sets a
// window timer, DefWindowProc moves the bar at each tick, and completed() or the destruction of
// the window ends it, with m_bAnimating telling whether a timer is left to kill. Once the state is
// STATE_ENDED, a click notifies the pager manager.
const int kConnectResourceKind = 12;
const UINT kAnimationInterval = 300;
} // namespace

void CfrmPagerConnectResource::setRequestId(int id) {
  traced("setRequestId", CString(std::to_string(id).c_str()));
  m_nRequestId = id;
}

void CfrmPagerConnectResource::startAnimation() {
  traced("startAnimation");
  if (m_hWnd == nullptr)
    return;
  // Setting a timer with the same id on the same window replaces the old one, so a repeated call
  // does not add a second.
  SetTimer(TIMER_ANIMATION, kAnimationInterval, nullptr);
  m_bAnimating = true;
}

void CfrmPagerConnectResource::updateButtons() {
  if (m_nState != STATE_ENDED)
    return; // none while connecting
  CStringArray labels;
  CUIntArray icons, ids;
  labels.Add(pagerString(IDS_PAGER_CLOSE));
  // The three arrays run in parallel: the same index holds the label, icon and id of one button.
  icons.Add(UINT(addButtonIcon(m_pScheme != nullptr ? m_pScheme->getIcon(TEXT("close.ico"), 16) : nullptr)));
  ids.Add(ID_CLOSE);
  createButtons(labels, icons, ids);
}

BOOL CfrmPagerConnectResource::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || m_nState != STATE_ENDED)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  if (m_pEngine != nullptr)
    m_pEngine->notifyPagerManager(kConnectResourceKind, m_uKey); // deletes this pager
  return TRUE;
}

void CfrmPagerConnectResource::destroyRows() {
  for (INT_PTR i = 0; i < m_rows.GetSize(); ++i) {
    USER_PROGRESS *row = m_rows[i];
    // The child windows are members of the row, so they must be destroyed before it is deleted; a
    // child without a window is skipped.
    for (CWnd *child : {static_cast<CWnd *>(&row->label), static_cast<CWnd *>(&row->status),
                        static_cast<CWnd *>(&row->counter), static_cast<CWnd *>(&row->bar)})
      if (child->GetSafeHwnd() != nullptr)
        child->DestroyWindow();
    delete row;
  }
  m_rows.RemoveAll();
}

void CfrmPagerConnectResource::completed() {
  if (m_bAnimating && m_hWnd != nullptr)
    KillTimer(TIMER_ANIMATION);
  // Keeps the WM_DESTROY branch from killing the timer a second time.
  m_bAnimating = false;
  m_bTransactionActive = 0;
  destroyRows();
  CfrmPagerProgress::completed();
}

LRESULT CfrmPagerConnectResource::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == TIMER_ANIMATION) {
    // The bar wraps from 100 to 0, as 101 % 101 is 0; at 300 ms a step, one round takes about 30
    // seconds.
    const int position = getItemProgressPos(-1);
    if (position >= 0)
      setItemProgressPos(-1, (position + 1) % 101);
  }
  if (message == WM_DESTROY && m_bAnimating) {
    KillTimer(TIMER_ANIMATION);
    m_bAnimating = false;
  }
  return CfrmPagerProgress::DefWindowProc(message, wParam, lParam);
}
