// The transfer pagers' base: transaction states, progress rows and the default reactions to
// the service events the pager manager forwards.
#include "CfrmPager.h"

#include "CUIScheme.h"
#include "CfrmPager_Text.h"

#include <commctrl.h>
#include <string>

namespace {
// Keeps a transfer's state in m_nState and one row per peer or item in m_rows, and applies service
// events to both. While sending or running, an event about one peer ends that peer's row; while
// asked, it ends the whole request and rebuilds the buttons. A row takes position and status
// updates only while active: markItemResponding switches it on, and completing or ending it
// switches it off. The derived pagers call these reactions and add their own texts and replies.
CString number(long long value) { return CString(std::to_string(value).c_str()); }
} // namespace

CfrmPagerProgress::CfrmPagerProgress(CGSI *facade) : CfrmPager(facade) {
  m_bTransactionActive = 1;
  // Registers the progress bar's window class, which must exist before addItem creates a bar.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls); // the rows' bar class
}

void CfrmPagerProgress::setTransaction(int requestKind, const CString &peerText, int peer, int itemTotal) {
  traced("setTransaction", number(requestKind) + TEXT(" ") + peerText + TEXT(" ") + number(peer) + TEXT(" ") + number(itemTotal));
  // 0 is a peer's question, 1 a transfer already running, and any other kind a request being sent.
  // Only the fields change here; no button or row is made.
  m_nState = requestKind == 0 ? STATE_ASKED : requestKind == 1 ? STATE_RUNNING : STATE_SENDING;
  m_strPeer = peerText;
  m_nPeer = peer;
  m_nItemTotal = itemTotal;
}

USER_PROGRESS *CfrmPagerProgress::findRow(int id) const {
  // -2 means "the only row", whatever its id. With two rows it is looked up like any other id and
  // finds nothing unless a row was added as -2.
  if (id == -2 && m_rows.GetSize() == 1)
    return m_rows[0];
  for (INT_PTR i = 0; i < m_rows.GetSize(); ++i)
    if (m_rows[i]->id == id)
      return m_rows[i];
  return nullptr;
}

void CfrmPagerProgress::addItem(const CString &label, int id) {
  traced("addItem", label + TEXT(" ") + number(id));
  // The row's controls need a parent window. Without one no row is added, and later calls for this
  // id find nothing and do nothing.
  if (m_hWnd == nullptr)
    return;
  auto *row = new USER_PROGRESS;
  row->id = id;
  const RECT none{0, 0, 0, 0};
  // SS_NOPREFIX shows an ampersand in a peer's or file's name as it is instead of underlining the
  // next letter.
  const DWORD child = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
  // The controls start with an empty rectangle and get their place from relayout(). Each row uses
  // four control ids, so with m_uNextRowId at 100 this row takes 100 to 103 and the next starts at
  // 104.
  row->label.Create(TEXT("STATIC"), label, child | SS_LEFT, none, this, m_uNextRowId++);
  row->status.Create(TEXT("STATIC"), TEXT(""), child | SS_CENTER, none, this, m_uNextRowId++);
  row->counter.Create(TEXT("STATIC"), TEXT(""), child | SS_RIGHT, none, this, m_uNextRowId++);
  row->bar.Create(PROGRESS_CLASS, TEXT(""), WS_CHILD | WS_VISIBLE, none, this, m_uNextRowId++);
  row->bar.SetRange32(0, 100);
  row->bar.SetPos(0);
  HFONT normal = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : HFONT(::GetStockObject(DEFAULT_GUI_FONT));
  for (CWnd *control : {static_cast<CWnd *>(&row->label), static_cast<CWnd *>(&row->status),
                        static_cast<CWnd *>(&row->counter)})
    control->SendMessage(WM_SETFONT, WPARAM(normal), 0);
  m_rows.Add(row);
  relayout();
}

void CfrmPagerProgress::updateCounter(USER_PROGRESS *row) {
  CString text;
  // With 3 done of 8 the counter reads "3/8"; without a known total it stays blank.
  if (m_nItemTotal > 0)
    text.Format(TEXT("%d/%d"), row->count, m_nItemTotal);
  row->counter.SetWindowText(text);
}

void CfrmPagerProgress::markItemResponding(int id) {
  traced("markItemResponding", number(id));
  if (USER_PROGRESS *row = findRow(id)) {
    row->status.SetWindowText(pagerString(IDS_PAGER_RESPONDING));
    row->active = 1;
  }
}

BOOL CfrmPagerProgress::setItemProgress(int id, int n) {
  traced("setItemProgress", number(id) + TEXT(" ") + number(n));
  if (USER_PROGRESS *row = findRow(id)) {
    // n counts from zero: n = 2 is the third item and shows as "3/8" when the total is 8.
    row->count = n + 1;
    updateCounter(row);
  }
  return TRUE;
}

BOOL CfrmPagerProgress::advanceItemProgress(int id) {
  traced("advanceItemProgress", number(id));
  USER_PROGRESS *row = findRow(id);
  if (row == nullptr)
    return TRUE;
  // FALSE means that the row is already at its total. With a total of 8, a count of 7 becomes 8
  // and returns TRUE, and the next call returns FALSE. An unknown row also returns TRUE.
  if (row->count >= m_nItemTotal)
    return FALSE;
  ++row->count;
  updateCounter(row);
  return TRUE;
}

void CfrmPagerProgress::completeItem(int id) {
  traced("completeItem", number(id));
  USER_PROGRESS *row = findRow(id);
  // A row short of its total is not complete: at 7 of 8 it stays active and keeps its status.
  if (row == nullptr || row->active == 0 || row->count < m_nItemTotal)
    return;
  row->active = 0;
  row->status.SetWindowText(pagerString(IDS_PAGER_COMPLETE));
}

void CfrmPagerProgress::finishItem(int id) {
  USER_PROGRESS *row = findRow(id);
  if (row == nullptr)
    return;
  // Unlike completeItem, this forces the count to the total and marks the row complete even if it
  // was inactive or had items left.
  row->count = m_nItemTotal;
  updateCounter(row);
  row->active = 0;
  row->status.SetWindowText(pagerString(IDS_PAGER_COMPLETE));
}

void CfrmPagerProgress::completeItemWithErrors(int id) {
  traced("completeItemWithErrors", number(id));
  USER_PROGRESS *row = findRow(id);
  // The count is not checked, since a transfer with errors may end short of its total; the counter
  // keeps the number reached.
  if (row == nullptr || row->active == 0)
    return;
  row->active = 0;
  row->status.SetWindowText(pagerString(IDS_PAGER_COMPLETE_ERRORS));
}

void CfrmPagerProgress::setItemProgressPos(int id, int position) {
  traced("setItemProgressPos", number(id) + TEXT(" ") + number(position));
  // -1 addresses all active rows at once; rows that have ended keep their bar.
  if (id == -1) {
    for (INT_PTR i = 0; i < m_rows.GetSize(); ++i)
      if (m_rows[i]->active != 0)
        m_rows[i]->bar.SetPos(position);
    return;
  }
  USER_PROGRESS *row = findRow(id);
  if (row != nullptr && row->active != 0)
    row->bar.SetPos(position);
}

int CfrmPagerProgress::getItemProgressPos(int id) {
  USER_PROGRESS *row = findRow(id);
  // -1 tells the caller that there is no such row; a bar's own position lies between 0 and 100.
  return row != nullptr ? row->bar.GetPos() : -1;
}

void CfrmPagerProgress::setItemStatusText(int id, const CString &text) {
  traced("setItemStatusText", number(id) + TEXT(" ") + text);
  if (id == -1) {
    for (INT_PTR i = 0; i < m_rows.GetSize(); ++i)
      if (m_rows[i]->active != 0)
        m_rows[i]->status.SetWindowText(text);
    return;
  }
  // An ended row keeps its final text, so a late status cannot replace "cancelled" or "complete".
  USER_PROGRESS *row = findRow(id);
  if (row != nullptr && row->active != 0)
    row->status.SetWindowText(text);
}

void CfrmPagerProgress::endItem(int id, const CString &text) {
  USER_PROGRESS *row = findRow(id);
  if (row == nullptr)
    return;
  row->status.SetWindowText(text);
  // From here on late progress for this row is ignored. The bar returns to 0, but the count stays
  // and shows how far the row got.
  row->active = 0;
  row->bar.SetPos(0);
  updateCounter(row);
}

void CfrmPagerProgress::cancelActiveItems() {
  for (INT_PTR i = 0; i < m_rows.GetSize(); ++i) {
    USER_PROGRESS *row = m_rows[i];
    // Rows that already completed or failed keep their own result.
    if (row->active == 0)
      continue;
    row->status.SetWindowText(pagerString(IDS_PAGER_TRANSACTION_CANCELLED));
    row->active = 0;
    row->bar.SetPos(0);
    updateCounter(row);
  }
}

void CfrmPagerProgress::advanceActiveItems() {
  for (INT_PTR i = 0; i < m_rows.GetSize(); ++i) {
    USER_PROGRESS *row = m_rows[i];
    // The count stops at the total, so the counter does not pass "8/8".
    if (row->active != 0 && row->count < m_nItemTotal) {
      ++row->count;
      updateCounter(row);
    }
  }
}

// ---- default reactions ----

void CfrmPagerProgress::peerCancelled(int id) {
  traced("peerCancelled", number(id));
  if (m_nState == STATE_SENDING || m_nState == STATE_RUNNING) {
    endItem(id, pagerString(IDS_PAGER_USER_CANCELLED));
  } else if (m_nState == STATE_ASKED) {
    stopCountdown();
    // The state changes before updateButtons() because pagers choose their buttons by it; set
    // later, Accept and Decline could be offered again.
    m_nState = STATE_FINISHED;
    setCaption(pagerString(IDS_PAGER_CANCELLED));
    setMessageText(CString(), -1, TRUE);
    updateButtons();
  }
}

void CfrmPagerProgress::completed() {
  traced("completed");
  if (m_nState == STATE_SENDING) {
    // A sent request ends in STATE_ENDED, a received or running one in STATE_FINISHED; a state
    // that is already final, such as STATE_TIMED_OUT, is kept.
    m_nState = STATE_ENDED;
  } else if (m_nState == STATE_ASKED || m_nState == STATE_RUNNING) {
    stopCountdown();
    m_nState = STATE_FINISHED;
  }
  for (INT_PTR i = 0; i < m_rows.GetSize(); ++i)
    m_rows[i]->bar.SetPos(100);
  updateButtons();
}

void CfrmPagerProgress::permissionRefused(int id) {
  traced("permissionRefused", number(id));
  if (m_nState == STATE_SENDING || m_nState == STATE_RUNNING) {
    // Only this peer's row ends and m_nState stays, so the other rows of the transfer go on.
    endItem(id, pagerString(IDS_PAGER_PERMISSION_ERROR));
  } else if (m_nState == STATE_ASKED) {
    stopCountdown();
    m_nState = STATE_FINISHED;
    setCaption(pagerString(IDS_PAGER_PERMISSION_ERROR));
    setMessageText(CString(), -1, TRUE);
    updateButtons();
  }
}

void CfrmPagerProgress::showConnectionLost(int id) {
  traced("showConnectionLost");
  if (m_nState == STATE_SENDING || m_nState == STATE_RUNNING) {
    endItem(id, pagerString(IDS_PAGER_CONNECTION_LOST));
  } else if (m_nState == STATE_ASKED) {
    stopCountdown();
    m_nState = STATE_FINISHED;
    setMessageText(pagerString(IDS_PAGER_CONNECTION_LOST), -1, TRUE);
    updateButtons();
  }
}

void CfrmPagerProgress::showDenied(int id) {
  traced("showDenied");
  // A denial answers a request being sent; in other states it is ignored.
  if (m_nState == STATE_SENDING)
    endItem(id, pagerString(IDS_PAGER_DENIED));
}

void CfrmPagerProgress::showCancelled(int id) {
  traced("showCancelled");
  if (m_nState == STATE_RUNNING)
    endItem(id, pagerString(IDS_PAGER_TRANSACTION_CANCELLED));
}

void CfrmPagerProgress::showTimedOut(int id) {
  traced("showTimedOut");
  if (m_nState == STATE_SENDING) {
    // While sending, only the row ends and the state stays. A question or running transfer times
    // out as a whole and gets new buttons.
    endItem(id, pagerString(IDS_PAGER_TIMED_OUT));
  } else if (m_nState == STATE_ASKED || m_nState == STATE_RUNNING) {
    setCaption(pagerString(IDS_PAGER_REQUEST_TIMED_OUT));
    m_nState = STATE_TIMED_OUT;
    updateButtons();
  }
}
