// The chat page: its controls, layout, title band and the states of its buttons.
#include "CCEChatWnd.h"

#include "CCEUIContext.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "sipapi.h"

namespace {

const int kInset = 3;
const int kColumnWidth = 70;
const int kRowHeight = 18;
const int kArrowSize = 12;
const int kInviteIcon = 8, kExitIcon = 6, kOperationsIcon = 32, kSaveIcon = 25;
const UINT kPreviousIcons[] = {176, 178}, kNextIcons[] = {180, 181};

} // namespace

BEGIN_MESSAGE_MAP(CCEChatWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CCEChatWnd::CCEChatWnd() = default;

CString CCEChatWnd::loadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

CCEChatWnd::~CCEChatWnd() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEChatWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // Clipped children: with a transcript that repaints only its new lines, a pending paint of the
  // page must not cover what the transcript already drew.
  const LPCTSTR windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCEChatWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  createControls();
  selectSession(-1);
  return 0;
}

void CCEChatWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_userList.Create(WS_EX_CLIENTEDGE, child | WS_BORDER, none, this, kUserListId);
  m_userList.setStateImageList(context.m_pImageList8.get());
  m_userList.SendMessage(WM_SETFONT, WPARAM(context.m_hFontSmall), FALSE);
  // a narrow column: the names end in "..." where they do not fit, never under the scroll bar
  m_userList.setMargin(1);
  m_userList.setFitTextToWidth(TRUE);
  COLORREF colours[NEB_LCC_COUNT];
  m_userList.getColorScheme(colours);
  colours[5] = RGB(192, 192, 192);
  m_userList.setColorScheme(colours);
  m_btnInvite.Create(loadText(IDS_CE_CHAT_INVITE), child, none, this, kInviteId);
  m_btnInvite.setIcon(context.m_pImageList12.get(), kInviteIcon, -1);
  m_btnExit.Create(TEXT(""), child, none, this, kExitId);
  m_btnExit.setIcon(context.m_pImageList12.get(), kExitIcon, -1);
  m_input.Create(TEXT("EDIT"), TEXT(""), child | WS_BORDER | ES_AUTOHSCROLL, none, this, kInputId);
  m_input.SetLimitText(500);
  m_btnSend.Create(loadText(IDS_CE_CHAT_SEND), child, none, this, kSendId);
  m_btnOperations.Create(TEXT(""), child, none, this, kOperationsId);
  m_btnOperations.setIcon(context.m_pImageList12.get(), kOperationsIcon, -1);
  m_btnOperations.setBackgroundColor(RGB(255, 255, 255));
  m_btnPrevious.Create(TEXT(""), WS_CHILD, none, this, kPreviousId);
  m_btnPrevious.setIcons(kArrowSize, kArrowSize, kPreviousIcons[0], kPreviousIcons[1]);
  m_btnNext.Create(TEXT(""), WS_CHILD, none, this, kNextId);
  m_btnNext.setIcons(kArrowSize, kArrowSize, kNextIcons[0], kNextIcons[1]);
  m_btnSave.Create(TEXT(""), child, none, this, kSaveMenuId);
  m_btnSave.setIcon(context.m_pImageList12.get(), kSaveIcon, -1);
  m_tips.add(m_btnExit, IDS_CE_TIP_LEAVE_CHAT);
  m_tips.add(m_btnOperations, IDS_CE_TIP_CHAT_OPERATIONS);
  m_tips.add(m_btnSave, IDS_CE_TIP_SAVE_TRANSCRIPT);
  m_tips.add(m_btnPrevious, IDS_CE_TIP_PREVIOUS_SESSION);
  m_tips.add(m_btnNext, IDS_CE_TIP_NEXT_SESSION);
  m_btnSave.setBackgroundColor(RGB(255, 255, 255));
  m_noSessions.Create(TEXT("STATIC"), loadText(IDS_CE_CHAT_NO_SESSIONS), WS_CHILD | SS_CENTER, none, this,
                      kNoSessionsId);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnInvite), static_cast<CWnd *>(&m_btnExit),
                        static_cast<CWnd *>(&m_input), static_cast<CWnd *>(&m_btnSend),
                        static_cast<CWnd *>(&m_noSessions)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCEChatWnd::OnDestroy() {
  if (m_nTypingTimer) KillTimer(m_nTypingTimer);
  m_nTypingTimer = 0;
  while (!m_sessions.empty()) {
    m_sessions.back()->m_transcript.DestroyWindow();
    m_sessions.pop_back();
  }
  m_nCurrent = -1;
  CWnd::OnDestroy();
}

void CCEChatWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

// The top row of buttons and title, the users' column on the left with Invite and Exit under it,
// the transcript beside it and the input line with Send along the bottom. A page too short for
// all of them (above the input panel) gives up the top row, so that the transcript keeps a line.
void CCEChatWnd::layout() {
  if (!m_userList.GetSafeHwnd()) return;
  RECT client{};
  GetClientRect(&client);
  ::InflateRect(&client, -kInset, -kInset);
  const int left = client.left, top = client.top, right = client.right, bottom = client.bottom;
  const int rowHeight = bottom - top >= 4 * kRowHeight + 6 ? kRowHeight : 0;
  const int arrowSize = std::min(kArrowSize, rowHeight);
  m_btnOperations.MoveWindow(left, top, kRowHeight, rowHeight);
  m_btnSave.MoveWindow(right - kRowHeight, top, kRowHeight, rowHeight);
  const int arrowTop = top + (rowHeight - arrowSize) / 2;
  m_btnPrevious.MoveWindow(left + kRowHeight + 2, arrowTop, kArrowSize, arrowSize);
  m_btnNext.MoveWindow(right - kRowHeight - 2 - kArrowSize, arrowTop, kArrowSize, arrowSize);
  m_rcTitle = RECT{left + kRowHeight + kArrowSize + 4, top, right - kRowHeight - kArrowSize - 4, top + rowHeight};
  const int bodyTop = rowHeight > 0 ? top + rowHeight + 3 : top;
  const int inputTop = std::max(bodyTop, bottom - kRowHeight);
  const int exitWidth = std::max(kRowHeight, int(m_btnExit.getPreferredSize().cx));
  m_btnExit.MoveWindow(left + kColumnWidth - exitWidth, inputTop, exitWidth, kRowHeight);
  m_btnInvite.MoveWindow(left, inputTop, kColumnWidth - exitWidth - 2, kRowHeight);
  m_userList.MoveWindow(left, bodyTop, kColumnWidth, std::max(0, inputTop - 3 - bodyTop));
  const int sendWidth = int(m_btnSend.getPreferredSize().cx) + 10;
  m_btnSend.MoveWindow(right - sendWidth, inputTop, sendWidth, kRowHeight);
  m_input.MoveWindow(left + kColumnWidth + 3, inputTop, right - sendWidth - 3 - (left + kColumnWidth + 3), kRowHeight);
  m_rcTranscript = RECT{left + kColumnWidth + 3, bodyTop, right, std::max(bodyTop, inputTop - 3)};
  if (m_nCurrent >= 0) m_sessions[size_t(m_nCurrent)]->m_transcript.MoveWindow(&m_rcTranscript);
  RECT text{left, (client.top + client.bottom) / 2 - 8, right, (client.top + client.bottom) / 2 + 8};
  m_noSessions.MoveWindow(&text);
}

BOOL CCEChatWnd::OnEraseBkgnd(CDC *dc) {
  RECT client{};
  GetClientRect(&client);
  const HWND parent = ::GetParent(m_hWnd);
  const HBRUSH brush = parent ? HBRUSH(::SendMessage(parent, WM_CTLCOLORDLG, WPARAM(dc->GetSafeHdc()), LPARAM(m_hWnd)))
                              : nullptr;
  ::FillRect(dc->GetSafeHdc(), &client, brush ? brush : ::GetSysColorBrush(COLOR_WINDOW));
  return TRUE;
}

// The title centred on one line in white and bold, cut so that the counter still fits.
void CCEChatWnd::OnPaint() {
  CPaintDC dc(this);
  if (m_strTitle.IsEmpty() && m_strCounter.IsEmpty()) return;
  const HDC hdc = dc.GetSafeHdc();
  const HGDIOBJ old = ::SelectObject(hdc, CCEUIContext::instance().m_hFontBold);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, RGB(255, 255, 255));
  SIZE counter{};
  ::GetTextExtentPoint32(hdc, m_strCounter, m_strCounter.GetLength(), &counter);
  RECT subject = m_rcTitle;
  subject.right -= counter.cx;
  CString shown = m_strTitle;
  SIZE whole{};
  ::GetTextExtentPoint32(hdc, shown, shown.GetLength(), &whole);
  const int width = int(whole.cx) + int(counter.cx);
  const int spare = (m_rcTitle.right - m_rcTitle.left) - width;
  if (spare > 0) subject.left += spare / 2;
  ::DrawText(hdc, shown, shown.GetLength(), &subject, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  RECT rest{std::min(subject.left + int(whole.cx), int(subject.right)), m_rcTitle.top, m_rcTitle.right, m_rcTitle.bottom};
  ::DrawText(hdc, m_strCounter, m_strCounter.GetLength(), &rest, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  ::SelectObject(hdc, old);
}

void CCEChatWnd::OnLButtonDown(UINT flags, CPoint point) {
  if (m_nCurrent >= 0 && ::PtInRect(&m_rcTitle, point)) {
    onSetSubject();
    return;
  }
  CWnd::OnLButtonDown(flags, point);
}

void CCEChatWnd::OnTimer(UINT_PTR id) {
  if (id == m_nTypingTimer) stopTyping();
}

void CCEChatWnd::updateTitle() {
  m_strTitle.Empty();
  m_strCounter.Empty();
  if (m_nCurrent >= 0) {
    const CString &subject = m_sessions[size_t(m_nCurrent)]->m_strSubject;
    m_strTitle = subject.IsEmpty() ? loadText(IDS_CE_CHAT_SESSION) : subject;
    if (m_sessions.size() > 1)
      m_strCounter.Format(loadText(IDS_CE_CHAT_COUNTER), m_nCurrent + 1, int(m_sessions.size()));
  }
  if (m_hWnd) InvalidateRect(&m_rcTitle, TRUE);
}

void CCEChatWnd::updateButtons() {
  if (!m_btnSend.GetSafeHwnd()) return;
  m_btnSend.EnableWindow(isSendable());
  const bool roomForMore = m_nCurrent >= 0 && m_sessions[size_t(m_nCurrent)]->userCount() < kMaxUsers;
  m_btnInvite.EnableWindow(roomForMore);
  const int arrows = m_sessions.size() > 1 ? SW_SHOW : SW_HIDE;
  m_btnPrevious.ShowWindow(arrows);
  m_btnNext.ShowWindow(arrows);
}

// "WM_ACTIVE_CHS" once when a session first has users, "WM_INACTIVE_CHS" once when none has.
void CCEChatWnd::updateActiveState() {
  bool anyUsers = false;
  for (const auto &session : m_sessions)
    anyUsers = anyUsers || session->userCount() > 0;
  if (anyUsers == m_bActivePosted) return;
  m_bActivePosted = anyUsers;
  postToParent(anyUsers ? WM_ACTIVE_CHS : WM_INACTIVE_CHS, 0, 0);
}

void CCEChatWnd::sendToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (const HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, message, wParam, lParam);
}

void CCEChatWnd::postToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (const HWND parent = ::GetParent(m_hWnd)) ::PostMessage(parent, message, wParam, lParam);
}

// Showing the pane leaves the input panel as it is: it rises when the user taps the input line,
// so the tab strip and the list stay where the user's taps aim at them.
void CCEChatWnd::showPane(bool show) {
  ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (!show) raisePanel(false);
}

void CCEChatWnd::raisePanel(bool up) { SipShowIM(up ? SIPF_ON : SIPF_OFF); }

LRESULT CCEChatWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    if (const HWND parent = ::GetParent(m_hWnd)) return ::SendMessage(parent, message, wParam, lParam);
  }
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    onSend();
    return 0;
  }
  if (message >= 0xC000 && handleAppMessage(message, wParam, lParam)) return 0;
  return CWnd::WindowProc(message, wParam, lParam);
}
