// The notification window base: the window, its children, the layout, painting, the flash
// and countdown timers, moving and docking, pictures, texts, the banner and the buttons.
#include "CfrmPager.h"

#include "CAppEngine.h"
#include "CPagerManager.h"
#include "CUIScheme.h"
#include "CfrmPager_Text.h"

#include <algorithm>
#include <string>

namespace {
const TCHAR kPagerClass[] = TEXT("Quillfen_frmPager");
const COLORREF kAccent = RGB(0, 125, 0);
const COLORREF kBanner = RGB(145, 0, 0);
// The message and detail texts' own style bits: transparent and passing clicks to the pager.
const DWORD kPlainTextStyles = NEB_ES_PASSTHROUGH | NEB_ES_TRANSPARENT;

CString number(long long value) { return CString(std::to_string(value).c_str()); }

// Lowers the case of the text's tail but not of the ending, so callers must pass the ending in
// lower case: "A.BMP" matches ".bmp".
bool endsWithNoCase(const CString &text, const CString &end) {
  if (text.GetLength() < end.GetLength())
    return false;
  CString tail = text.Right(end.GetLength());
  tail.MakeLower();
  return tail == end;
}
} // namespace

CString pagerString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The map has no entries: this class handles its messages in DefWindowProc, which MFC calls for
// messages that no handler has taken.
BEGIN_MESSAGE_MAP(CfrmPager, CWnd)
END_MESSAGE_MAP()

namespace {
CfrmPager::CallObserver g_observer = nullptr;
}

// One observer serves all pagers; null turns the reporting off.
void CfrmPager::setCallObserver(CallObserver observer) { g_observer = observer; }

void CfrmPager::traced(const char *operation, const CString &values) const {
  if (g_observer != nullptr)
    g_observer(*this, operation, values);
}

// The base versions of these notifications do nothing but report the call; the derived pagers put
// their reactions in overrides.
void CfrmPager::updateButtons() { traced("updateButtons"); }
void CfrmPager::peerCancelled(int id) { traced("peerCancelled", number(id)); }
void CfrmPager::timeOut() { traced("timeOut"); }
void CfrmPager::completed() { traced("completed"); }

// Ends the dialogs that this pager owns, with the given result. EndDialog only marks a dialog as
// finished; the call that opened it returns once its own message loop runs again.
void CfrmPager::endOwnedDialogs(INT_PTR result) {
  // A lambda used as a Windows callback cannot capture, so the owner and the result travel through
  // the LPARAM.
  struct Search {
    HWND owner;
    INT_PTR result;
  } search{m_hWnd, result};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto *search = reinterpret_cast<Search *>(data);
        if (::GetWindow(window, GW_OWNER) == search->owner)
          ::EndDialog(window, search->result);
        // Going on after a match reaches further dialogs of the same owner.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
}
void CfrmPager::permissionRefused(int id) { traced("permissionRefused", number(id)); }

CfrmPager::CfrmPager(CGSI *facade) : m_pFacade(facade), m_background(::GetSysColor(COLOR_INFOBK)) {
  // Made here and not with the window, so that icons can be added before Create.
  m_buttonImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 10);
  m_strCountdownPrefix = pagerString(IDS_PAGER_TIMEOUT);
}

// The derived part is already gone here, so the calls made during DestroyWindow end in this class.
// The window has to go now, while the child controls and lists that onDestroy works on still exist
// as members.
CfrmPager::~CfrmPager() {
  traced("destroyed");
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
    DestroyWindow();
  m_buttonImages.DeleteImageList();
}

BOOL CfrmPager::Create(int user, CAppEngine *engine, UINT key, CUIScheme *scheme) {
  // Set before the trace because the observer receives the pager itself and may read its key.
  m_uKey = key;
  traced("Create", number(user));
  m_nUser = user;
  // The engine and the scheme must be stored before CreateEx: WM_CREATE arrives inside that call,
  // and onCreate takes the fonts from the scheme and the banner's user data from the engine.
  m_pEngine = engine;
  m_uKey = key;
  m_pScheme = scheme;
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kPagerClass;
  // A class that is already registered also gives TRUE, so every pager can go through this step.
  if (!AfxRegisterClass(&wc))
    return FALSE;
  // The window starts hidden and with no size; the relayout at the end of onCreate gives it its
  // first one.
  if (!CreateEx(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPagerClass, TEXT(""), WS_POPUP, 0, 0, 0, 0,
                ::GetDesktopWindow(), nullptr))
    return FALSE;
  if (m_pEngine != nullptr && m_pEngine->GetSafeHwnd() != nullptr)
    ::SetWindowPos(m_pEngine->GetSafeHwnd(), m_hWnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return TRUE;
}

// Runs inside WM_CREATE. The brushes and text measures come first, then the children, and last the
// banner and the layout, which read all of these. Setters called before the window existed have
// only stored their values; the relayout picks up those it reads from members.
int CfrmPager::onCreate() {
  m_uShellOpen = ::RegisterWindowMessage(TEXT("WM_NEB_SHELLOPEN"));
  m_hBackground = ::CreateSolidBrush(m_background);
  m_hBanner = ::CreateSolidBrush(kBanner);
  m_uNextRowId = 10000;
  m_nDocked = 1;
  m_bInfoShown = 0;
  HFONT normal = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : HFONT(::GetStockObject(DEFAULT_GUI_FONT));
  HFONT bold = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontBold) : normal;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, normal);
  SIZE extent{0, 0};
  // Three digits reserve the width, so the layout need not change while a count of up to 999 runs
  // down. The same measurement gives the line height used for the whole layout.
  const CString sample = m_strCountdownPrefix + TEXT("000");
  ::GetTextExtentPoint32(dc, sample, sample.GetLength(), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  m_nLineHeight = extent.cy;
  m_nCountdownWidth = extent.cx;

  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  TCHAR date[64] = {}, time[64] = {};
  ::GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 63);
  ::GetTimeFormat(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 63);
  const CString created = CString(date) + TEXT(" ") + time;

  // The children start with empty rectangles; applyLayout places them later.
  const RECT none{0, 0, 0, 0};
  const DWORD visible = WS_CHILD | WS_VISIBLE;
  m_header.Create(0, visible, none, this, IDC_HEADER);
  m_header.SendMessage(WM_SETFONT, WPARAM(bold), 0);
  m_header.enableParentMove(TRUE);
  m_header.setBackColor(m_background);
  m_header.setTextColor(::GetSysColor(COLOR_BTNTEXT));
  m_headerBack = m_background;
  m_created.Create(TEXT("STATIC"), created, visible | SS_LEFT | SS_NOPREFIX, none, this, IDC_CREATED);
  m_countdown.Create(TEXT("STATIC"), TEXT(""), visible | SS_LEFT | SS_NOPREFIX, none, this, IDC_COUNTDOWN);
  // A peer's name stands in the banner: no '&' of it may turn into a mnemonic.
  m_banner.Create(TEXT("STATIC"), TEXT(""), visible | SS_LEFT | SS_NOPREFIX, none, this, IDC_BANNER);
  for (CWnd *child : {static_cast<CWnd *>(&m_created), static_cast<CWnd *>(&m_countdown), static_cast<CWnd *>(&m_banner)})
    child->SendMessage(WM_SETFONT, WPARAM(normal), 0);
  // This and the next three controls are created without WS_VISIBLE, because place() shows them
  // once there is something to show.
  m_picture.Create(WS_EX_STATICEDGE, WS_CHILD, none, this, IDC_PICTURE);
  m_picture.setMode(TRUE);
  m_picture.setStatusTexts(pagerString(IDS_PAGER_LOADING), pagerString(IDS_PAGER_LOADED),
                           pagerString(IDS_PAGER_LOAD_FAILED), pagerString(IDS_PAGER_RENDERING),
                           pagerString(IDS_PAGER_RENDER_PROGRESS), pagerString(IDS_PAGER_RENDER_FAILED));
  m_picture.setBackgroundColor(m_background);
  m_message.Create(WS_EX_STATICEDGE, WS_CHILD, none, this, IDC_MESSAGE);
  m_info.Create(TEXT("STATIC"), TEXT(""), WS_CHILD | SS_LEFT | SS_NOPREFIX, none, this, IDC_INFO);
  m_detail.Create(0, WS_CHILD | kPlainTextStyles, none, this, IDC_DETAIL);
  for (CWnd *child : {static_cast<CWnd *>(&m_message), static_cast<CWnd *>(&m_info), static_cast<CWnd *>(&m_detail)})
    child->SendMessage(WM_SETFONT, WPARAM(normal), 0);
  m_detail.setMargins(CSize(0, 0));
  m_nFlashCount = 0;
  // The result can be ignored here, as a relayout follows in any case.
  updateBanner();
  relayout();
  return 0;
}

// ---- layout ----

void CfrmPager::gatherLayout(CfrmPagerLayout::Input &in) {
  // Gathers what the layout needs from the members and the live controls. Controls without a
  // window count as having no size.
  in.preferredWidth = m_nPreferredWidth;
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i)
    in.buttonWidths.push_back(m_buttons[i]->getPreferredSize().cx);
  const CSize banner = m_banner.GetSafeHwnd() != nullptr ? m_banner.getIdealSize() : CSize(0, 0);
  in.banner = SIZE{banner.cx, banner.cy};
  in.infoShown = m_bInfoShown != 0;
  in.infoWidth = m_info.GetSafeHwnd() != nullptr ? m_info.getIdealSize().cx : 0;
  in.hasPicture = m_bPictureShown;
  in.picture = SIZE{m_nPictureWidth, m_nPictureHeight};
  in.headerExtent = m_header.GetSafeHwnd() != nullptr ? m_header.getTextExtent() : 0;
  in.lineHeight = m_nLineHeight;
  in.countdownWidth = m_nCountdownWidth;
  in.hasMessage = !m_strMessage.IsEmpty();
  in.messageLines = m_nMessageLines;
  in.hasDetail = !m_strDetail.IsEmpty();
  in.detailLines = m_nDetailLines;
  // Builds the measuring callback for one text control. It holds the control by reference, which
  // works because both controls are members and the input lives no longer than relayout.
  auto measure = [](NEB_CEdit &edit) {
    return [&edit](int width, int lines) {
      if (lines >= 1)
        return edit.getHeightForLines(lines);
      RECT r{};
      edit.GetClientRect(&r);
      // The height of the whole text depends on where its lines wrap, so the control really takes
      // the width before it is asked. This changes its size on screen until applyLayout places it.
      edit.SetWindowPos(nullptr, 0, 0, width, std::max<int>(r.bottom, 20), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return int(edit.getIdealSize().cy);
    };
  };
  in.measureMessage = measure(m_message);
  in.measureDetail = measure(m_detail);
  for (INT_PTR i = 0; i < m_rows.GetSize(); ++i)
    in.rows.push_back(CfrmPagerLayout::Row{m_rows[i]->id != -1});
  in.itemTotal = m_nItemTotal;
  // The work area the window must stay inside; the whole screen where none is known.
  RECT work{};
  // This is the work area of the primary monitor, without the taskbar.
  if (!::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) || ::IsRectEmpty(&work))
    ::GetWindowRect(::GetDesktopWindow(), &work);
  if (!::IsRectEmpty(&work))
    in.workArea = SIZE{work.right - work.left, work.bottom - work.top};
  // Adjusting an empty rectangle yields the frame alone: left and top turn negative, so the
  // differences are what the frame adds to a client size.
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  in.frame = SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

namespace {
// A hidden control keeps its last rectangle; a shown one is placed and made visible in one call.
void place(CWnd &child, const RECT &r, bool shown) {
  if (child.GetSafeHwnd() == nullptr)
    return;
  if (shown)
    child.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  else
    child.ShowWindow(SW_HIDE);
}
} // namespace

// Moves the children and records the window's outer size, but leaves the window itself alone:
// relayout does that afterwards through moveTo.
void CfrmPager::applyLayout(const CfrmPagerLayout::Result &r) {
  place(m_header, r.header, true);
  place(m_countdown, r.countdown, true);
  place(m_created, r.created, true);
  // An empty rectangle tells eraseBackground that there is no banner to paint.
  m_bannerRect = r.bannerShown ? r.bannerRect : RECT{0, 0, 0, 0};
  place(m_banner, r.banner, r.bannerShown);
  place(m_picture, r.picture, r.pictureShown);
  place(m_message, r.message, r.messageShown);
  place(m_info, r.info, r.infoShown);
  // Rows and their rectangles belong together by index, since gatherLayout listed them in the
  // order of m_rows; the buttons below follow the same rule.
  for (size_t i = 0; i < r.rows.size() && INT_PTR(i) < m_rows.GetSize(); ++i) {
    USER_PROGRESS *row = m_rows[INT_PTR(i)];
    const CfrmPagerLayout::RowRects &rects = r.rows[i];
    place(row->label, rects.label, rects.labelShown);
    place(row->counter, rects.counter, rects.counterShown);
    place(row->status, rects.status, true);
    place(row->bar, rects.bar, true);
  }
  m_separators.RemoveAll();
  for (int y : r.separators)
    m_separators.Add(UINT(y));
  place(m_detail, r.detail, r.detailShown);
  for (size_t i = 0; i < r.buttons.size() && INT_PTR(i) < m_buttons.GetSize(); ++i)
    place(*m_buttons[INT_PTR(i)], r.buttons[i], true);
  // Goes from client size to window size with the same styles that gatherLayout used for the
  // frame, so the height limit and the real size agree.
  RECT window{0, 0, r.client.cx, r.client.cy};
  ::AdjustWindowRectEx(&window, GetStyle(), FALSE, GetExStyle());
  m_nWidth = window.right - window.left;
  m_nHeight = window.bottom - window.top;
}

// The one path from changed content to a new window: gather, compute, place the children, then
// move and size the window. Before the window exists it does nothing, so setters may call it at
// any time.
void CfrmPager::relayout() {
  if (m_hWnd == nullptr)
    return;
  // Kept because applyLayout overwrites both, and the comparison below needs the former size.
  const int oldWidth = m_nWidth, oldHeight = m_nHeight;
  CfrmPagerLayout::Input input;
  gatherLayout(input);
  m_layout = CfrmPagerLayout::compute(input);
  applyLayout(m_layout);
  moveTo(m_nPositionX, m_nPositionY, m_nPositionFlags);
  if (m_nDocked != 0 && IsWindowVisible()) {
    // The pager manager hears of it only when the size of a docked, visible pager has changed; a
    // change that leaves the size alone just repaints.
    if ((oldWidth != m_nWidth || oldHeight != m_nHeight) && m_pEngine != nullptr &&
        m_pEngine->getPagerManager() != nullptr)
      m_pEngine->getPagerManager()->onWorkAreaChanged();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

// Takes an anchor point, not necessarily the top left corner: the flags say which edge or centre
// lies on it. The anchor is stored, so a window that grows keeps the same edge or centre in place
// at the next relayout. The size comes from applyLayout, which must have run before.
void CfrmPager::moveTo(int x, int y, UINT flags) {
  m_nPositionX = x;
  m_nPositionY = y;
  m_nPositionFlags = WORD(flags);
  if (m_hWnd == nullptr)
    return;
  const POINT at = CfrmPagerLayout::origin(x, y, flags, m_nWidth, m_nHeight);
  SetWindowPos(nullptr, at.x, at.y, m_nWidth, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- painting ----

BOOL CfrmPager::eraseBackground(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  // The saved state brings back the full clip region once the areas are filled; otherwise the
  // exclusions below would still apply to the separators.
  const int saved = ::SaveDC(dc);
  if (!::IsRectEmpty(&m_bannerRect)) {
    // The banner's text control is cut out first, then its surround is filled and cut out too, so
    // the general background that follows covers neither and nothing is painted twice.
    if (m_banner.IsWindowVisible()) {
      RECT own{};
      m_banner.GetWindowRect(&own);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&own), 2);
      ::ExcludeClipRect(dc, own.left, own.top, own.right, own.bottom);
    }
    ::FillRect(dc, &m_bannerRect, m_hBanner);
    ::ExcludeClipRect(dc, m_bannerRect.left, m_bannerRect.top, m_bannerRect.right, m_bannerRect.bottom);
  }
  // Asks through the message instead of using the brush directly, so an answer from a derived
  // pager would change the background too; null falls back to the pager's brush.
  HBRUSH brush = HBRUSH(::SendMessage(m_hWnd, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(m_hWnd)));
  ::FillRect(dc, &client, brush != nullptr ? brush : m_hBackground);
  ::RestoreDC(dc, saved);
  // System colour brushes belong to Windows and must not be deleted.
  HBRUSH shadow = ::GetSysColorBrush(COLOR_BTNSHADOW), light = ::GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  for (INT_PTR i = 0; i < m_separators.GetSize(); ++i) {
    const int y = int(m_separators[i]);
    // A separator is two lines, a dark one at y and a light one at y + 1, which gives an engraved
    // look; it keeps 3 pixels from both sides.
    RECT line{client.left + 3, y, client.right - 3, y + 1};
    ::FillRect(dc, &line, shadow);
    ::OffsetRect(&line, 0, 1);
    ::FillRect(dc, &line, light);
  }
  // Tells Windows that the background is done, so that it does not erase again.
  return TRUE;
}

// Sets the text colour in the control's device context and returns the brush for its background.
// The brushes remain the pager's and must live as long as the controls that paint with them.
HBRUSH CfrmPager::controlColor(HDC dc, HWND control) {
  if (control == m_banner.GetSafeHwnd()) {
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    return m_hBanner;
  }
  if (control == m_countdown.GetSafeHwnd() || control == m_info.GetSafeHwnd())
    ::SetTextColor(dc, kAccent);
  ::SetBkMode(dc, TRANSPARENT);
  return m_hBackground;
}

void CfrmPager::colourHeader() {
  // Odd counts show the caption colours and even ones the plain header, so a count of 0 leaves the
  // header at rest.
  const bool caption = (m_nFlashCount % 2) == 1;
  m_headerBack = caption ? ::GetSysColor(COLOR_ACTIVECAPTION) : m_background;
  m_header.setBackColor(m_headerBack);
  m_header.setTextColor(::GetSysColor(caption ? COLOR_CAPTIONTEXT : COLOR_BTNTEXT));
}

// ---- timers ----

void CfrmPager::startFlashing() {
  traced("startFlashing");
  if (m_hWnd == nullptr)
    return;
  SetTimer(TIMER_FLASH, 250, nullptr);
  // From 5 the header is highlighted at once, then alternates at 4, 3, 2 and 1 and rests at 0:
  // three highlights in five ticks, or about 1.25 seconds.
  m_nFlashCount = 5;
  colourHeader();
}

// With 3 the window shows 3, then 2 and 1 at the next two ticks, and timeOut is called at the
// third. A value of 0 or less times out at the first tick. Starting again while a countdown runs
// replaces its timer, as the id is the same.
void CfrmPager::startCountdown(int seconds) {
  traced("startCountdown", number(seconds));
  m_nCountdown = seconds;
  if (m_hWnd == nullptr)
    return;
  m_countdown.SetWindowText(m_strCountdownPrefix + number(seconds));
  SetTimer(TIMER_COUNTDOWN, 1000, nullptr);
}

// Clears the text and the timer but not m_nCountdown, which keeps the seconds that were left.
void CfrmPager::stopCountdown() {
  if (m_hWnd == nullptr)
    return;
  KillTimer(TIMER_COUNTDOWN);
  m_countdown.SetWindowText(TEXT(""));
}

CString CfrmPager::getCountdownText() const {
  return m_countdown.GetSafeHwnd() != nullptr ? m_countdown.getFullText() : CString();
}

void CfrmPager::onTimer(UINT_PTR id) {
  if (id == TIMER_FLASH) {
    // Compares the value before the decrement: at 1 the flashing ends, and the colouring below
    // then restores the plain header.
    if (m_nFlashCount-- <= 1) {
      m_nFlashCount = 0;
      KillTimer(TIMER_FLASH);
    }
    colourHeader();
  } else if (id == TIMER_COUNTDOWN) {
    if (m_nCountdown <= 1) {
      m_nCountdown = 0;
      // The timer stops before timeOut is called. In the opposite order, a countdown started by an
      // override of timeOut would be killed right away.
      stopCountdown();
      timeOut();
    } else {
      --m_nCountdown;
      m_countdown.SetWindowText(m_strCountdownPrefix + number(m_nCountdown));
    }
  }
}

// ---- moving and docking ----

void CfrmPager::onMoving() {
  RECT now{};
  GetWindowRect(&now);
  // The first move by the user undocks the pager; later moves skip this block.
  if (m_nDocked != 0) {
    m_nDocked = 0;
    // Neither the right-edge nor the centre bits are set, so the stored position now means the top
    // left corner. That matches what WM_MOVING stores, and the next relayout leaves the window
    // where the user dropped it.
    m_nPositionFlags = 5;
    HICON snap = m_pScheme != nullptr ? m_pScheme->getIcon(TEXT("snaptogrid.ico"), 12) : nullptr;
    // A stock icon stands in, so that the header button for docking again appears without a scheme
    // or its icon too.
    if (snap == nullptr)
      snap = ::LoadIcon(nullptr, IDI_APPLICATION);
    m_header.setButton(0, snap);
  }
}

// Marks the pager as docked and takes away the header button. It does not move the window itself;
// a new place has to come from the manager, which is told here.
void CfrmPager::dock() {
  if (m_header.GetSafeHwnd() != nullptr)
    m_header.setButton(0, nullptr);
  m_nDocked = 1;
  if (m_pEngine != nullptr && m_pEngine->getPagerManager() != nullptr)
    m_pEngine->getPagerManager()->onWorkAreaChanged();
}

// ---- pictures ----

bool CfrmPager::measurePicture(const CString &path, SIZE &shown, int &divisor) {
  // On false both outputs are left as they were, and the callers then change nothing.
  if (path.IsEmpty() || m_picture.GetSafeHwnd() == nullptr)
    return false;
  const SIZE raw = m_picture.getImageFileSize(path, 1, FALSE);
  // The cast makes the product 64 bits wide, so the sides of a huge image cannot overflow it and
  // slip under the pixel limit.
  if (raw.cx <= 0 || raw.cy <= 0 || (long long)raw.cx * raw.cy > NEB_MAX_PICTURE_PIXELS)
    return false;
  // The framed size of a 1 by 1 picture less that one pixel is what the frame adds: a width of 3
  // would mean a frame of 2.
  const SIZE framed = m_picture.calcScaledSize(SIZE{1, 1}, 1, TRUE);
  divisor = CfrmPagerLayout::divisor(raw.cx, raw.cy, framed.cx - 1);
  shown = m_picture.calcScaledSize(raw, divisor, TRUE);
  return true;
}

void CfrmPager::showPicture(const CString &path) {
  SIZE shown{0, 0};
  int divisor = 1;
  if (!measurePicture(path, shown, divisor))
    return;
  // The divisor must be stored before setImageFile, because rendering starts with it when the
  // control reports the file as loaded.
  m_nDivisor = divisor;
  m_nPictureWidth = shown.cx;
  m_nPictureHeight = shown.cy;
  m_bPictureShown = true;
  m_picture.setImageFile(path);
  relayout();
}

void CfrmPager::setPicture(const CString &path) {
  traced("setPicture", path);
  SIZE shown{0, 0};
  int divisor = 1;
  if (!measurePicture(path, shown, divisor))
    return;
  // Stored only after the file could be measured, so a bad path does not replace a good one.
  m_strPicturePath = path;
  showPicture(path);
}

// Gives the file that a click opens. It is shown only while no picture came through setPicture;
// otherwise the one on display stays and this file serves the click alone.
void CfrmPager::setPictureFile(const CString &path) {
  traced("setPictureFile", path);
  SIZE shown{0, 0};
  int divisor = 1;
  if (!measurePicture(path, shown, divisor))
    return;
  m_strPictureFile = path;
  if (!m_strPicturePath.IsEmpty())
    return;
  showPicture(path);
}

void CfrmPager::clickPicture() {
  // The file from setPictureFile goes first, even when the pager shows the other picture.
  const CString target = !m_strPictureFile.IsEmpty() ? m_strPictureFile : m_strPicturePath;
  // Only a picture the pager showed, and only a bitmap file, goes to the shell.
  if (target.IsEmpty() || !m_bPictureShown || !endsWithNoCase(target, TEXT(".bmp")))
    return;
  postShellOpen(target);
}

void CfrmPager::postShellOpen(const CString &target) {
  if (m_pEngine == nullptr || !::IsWindow(m_pEngine->GetSafeHwnd()))
    return;
  // A posted message is handled after this function has returned, so it carries a copy on the
  // heap. Once posted the copy belongs to the receiver; if posting fails it is deleted here.
  auto *copy = new CString(target);
  if (!::PostMessage(m_pEngine->GetSafeHwnd(), m_uShellOpen, WPARAM(copy), 0))
    delete copy;
}

// ---- texts ----

CString CfrmPager::getCaption() const {
  CString text;
  if (m_header.GetSafeHwnd() != nullptr)
    m_header.GetWindowText(text);
  return text;
}

void CfrmPager::setCaption(const CString &text) {
  traced("setCaption", text);
  if (m_header.GetSafeHwnd() != nullptr)
    m_header.SetWindowText(text);
  relayout();
}

// Keeps the text even when the control has no window yet, and returns FALSE in that case. The
// stored text also decides whether the layout shows the control: an empty one hides it.
BOOL CfrmPager::setMessageControl(NEB_CEdit &control, CString &stored, const CString &text, BOOL framed) {
  stored = text;
  if (control.GetSafeHwnd() == nullptr)
    return FALSE;
  control.setText(text, FALSE);
  if (framed) {
    // ModifyStyle takes the bits to remove first and those to add second, so the two branches
    // mirror each other and a control can change between framed and plain at any time.
    control.ModifyStyle(kPlainTextStyles, 0);
    // Windows keeps the old border until SWP_FRAMECHANGED makes it work out the frame again.
    control.ModifyStyleEx(0, WS_EX_STATICEDGE, SWP_FRAMECHANGED);
    control.setMargins(CSize(2, 2));
  } else {
    control.ModifyStyle(0, kPlainTextStyles);
    control.ModifyStyleEx(WS_EX_STATICEDGE, 0, SWP_FRAMECHANGED);
    control.setMargins(CSize(0, 0));
  }
  return TRUE;
}

void CfrmPager::setMessageText(const CString &text, int lineCount, BOOL framed) {
  traced("setMessageText", text + TEXT(" | ") + number(lineCount) + TEXT(" ") + number(framed));
  setMessageControl(m_message, m_strMessage, text, framed);
  // Must be set before the relayout, which measures this many lines; below 1 it measures the whole
  // text.
  m_nMessageLines = lineCount;
  relayout();
}

void CfrmPager::setDetailText(const CString &text, int lineCount, BOOL framed) {
  setMessageControl(m_detail, m_strDetail, text, framed);
  m_nDetailLines = lineCount;
  relayout();
}

void CfrmPager::showInfoLine(int shown) {
  traced("showInfoLine", number(shown));
  // The line appears only when its text also has a width, so switching it on before setInfoLine
  // adds no empty gap.
  m_bInfoShown = shown != 0 ? 1 : 0;
  relayout();
}

void CfrmPager::setInfoLine(const CString &text) {
  traced("setInfoLine", text);
  m_strInfo = text;
  if (m_info.GetSafeHwnd() != nullptr)
    m_info.SetWindowText(text);
  relayout();
}

void CfrmPager::setIcon(HICON icon) {
  if (m_header.GetSafeHwnd() != nullptr)
    m_header.SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icon));
  relayout();
}

// Returns true only when the banner's text has changed, so that onUserUpdate lays the window out
// again just for a real change. Without a warning the text is empty.
bool CfrmPager::updateBanner() {
  if (m_nUser == -2 || m_nUser == -1 || m_pEngine == nullptr || m_banner.GetSafeHwnd() == nullptr)
    return false;
  const CString name = m_pEngine->getUserDisplayName(m_nUser);
  const int level = m_pEngine->getUserSecurityLevel(m_nUser);
  CString text;
  if (level == 1 || level == 2) {
    text = pagerString(level == 1 ? IDS_PAGER_NOT_SECURE : IDS_PAGER_UNAUTHENTICATED);
    // The placeholder is replaced as plain text and not by a formatting call, so a percent sign in
    // the name has no effect.
    text.Replace(TEXT("%1!s!"), name);
  }
  if (text == m_banner.getFullText())
    return false;
  m_banner.SetWindowText(text);
  return true;
}

void CfrmPager::onUserUpdate(int user, const CString &name) {
  // Updates about other users are left out of the trace, as this pager ignores them.
  if (user == m_nUser)
    traced("onUserUpdate", number(user) + TEXT(" ") + name);
  if (m_nUser == -2 || m_nUser == -1 || user != m_nUser)
    return;
  if (updateBanner())
    relayout();
}

// Only stores the width; it takes effect at the next relayout.
void CfrmPager::setWidth(int pixels) {
  traced("setWidth", number(pixels));
  m_nPreferredWidth = pixels;
}

// ---- buttons ----

int CfrmPager::addButtonIcon(HICON icon) { return m_buttonImages.Add(icon); }

// Replaces all the buttons. The three arrays run in parallel, and entries beyond the shortest are
// ignored. Without a window the old buttons still go and no new ones are made.
void CfrmPager::createButtons(const CStringArray &labels, const CUIntArray &icons, const CUIntArray &ids) {
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) {
    // The window goes before its object, which must outlive it to receive the last messages.
    if (m_buttons[i]->GetSafeHwnd() != nullptr)
      m_buttons[i]->DestroyWindow();
    delete m_buttons[i];
  }
  m_buttons.RemoveAll();
  HFONT normal = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : HFONT(::GetStockObject(DEFAULT_GUI_FONT));
  const INT_PTR count = std::min(labels.GetSize(), std::min(icons.GetSize(), ids.GetSize()));
  for (INT_PTR i = 0; i < count && m_hWnd != nullptr; ++i) {
    auto *button = new NEB_CButton;
    const RECT none{0, 0, 0, 0};
    if (!button->Create(labels[i], WS_CHILD | WS_VISIBLE | NEB_BS_FRAMED | NEB_BS_3D | NEB_BS_TRANSPARENT, none, this,
                        ids[i])) {
      // A button that could not be created is left out of the list, so the layout reserves no
      // space for it.
      delete button;
      continue;
    }
    button->SendMessage(WM_SETFONT, WPARAM(normal), 0);
    button->setIcon(&m_buttonImages, int(icons[i]), int(icons[i]));
    m_buttons.Add(button);
  }
  relayout();
}

void CfrmPager::enableButton(UINT id, BOOL enable) {
  // The loop does not stop at the first match, so buttons that share an id change together.
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i)
    if (UINT(m_buttons[i]->GetDlgCtrlID()) == id)
      m_buttons[i]->EnableWindow(enable);
}

// ---- teardown ----

void CfrmPager::destroyChildren() {
  // Rows and buttons are heap objects, so they are deleted after their windows; the controls at
  // the end are members and lose only their windows. Emptied lists and the handle checks make a
  // second call harmless.
  for (INT_PTR i = 0; i < m_rows.GetSize(); ++i) {
    USER_PROGRESS *row = m_rows[i];
    for (CWnd *child : {static_cast<CWnd *>(&row->label), static_cast<CWnd *>(&row->status),
                        static_cast<CWnd *>(&row->counter), static_cast<CWnd *>(&row->bar)})
      if (child->GetSafeHwnd() != nullptr)
        child->DestroyWindow();
    delete row;
  }
  m_rows.RemoveAll();
  for (INT_PTR i = 0; i < m_buttons.GetSize(); ++i) {
    if (m_buttons[i]->GetSafeHwnd() != nullptr)
      m_buttons[i]->DestroyWindow();
    delete m_buttons[i];
  }
  m_buttons.RemoveAll();
  for (CWnd *child : {static_cast<CWnd *>(&m_detail), static_cast<CWnd *>(&m_message), static_cast<CWnd *>(&m_info),
                      static_cast<CWnd *>(&m_picture), static_cast<CWnd *>(&m_banner), static_cast<CWnd *>(&m_countdown),
                      static_cast<CWnd *>(&m_created), static_cast<CWnd *>(&m_header)})
    if (child->GetSafeHwnd() != nullptr)
      child->DestroyWindow();
}

// A parent receives WM_DESTROY before its children are destroyed, so they still exist here. They
// go before the brushes, because they may ask for these as long as they live.
void CfrmPager::onDestroy() {
  KillTimer(TIMER_COUNTDOWN);
  KillTimer(TIMER_FLASH);
  destroyChildren();
  if (m_hBackground != nullptr)
    ::DeleteObject(m_hBackground);
  if (m_hBanner != nullptr)
    ::DeleteObject(m_hBanner);
  // Cleared so that no later message can return a deleted brush.
  m_hBackground = m_hBanner = nullptr;
}

// ---- messages ----

void CfrmPager::onNotify(NMHDR *header) {
  if (header == nullptr)
    return;
  // The sender is checked along with the code, since codes of different controls may have the same
  // value. A loaded picture starts rendering with the divisor that showPicture stored.
  if (header->hwndFrom == m_picture.GetSafeHwnd()) {
    if (header->code == NM_CLICK)
      clickPicture();
    else if (header->code == NEB_IPN_LOADED)
      m_picture.startRendering(m_nDivisor);
  } else if (header->code == NEB_EN_LINKCLICK &&
             (header->hwndFrom == m_message.GetSafeHwnd() || header->hwndFrom == m_detail.GetSafeHwnd())) {
    // Sender and code together establish that the header is the start of the larger link
    // structure, which makes the cast valid.
    linkClicked(UINT(header->idFrom), *reinterpret_cast<NEB_NMEDITLINK *>(header));
  } else if (header->hwndFrom == m_header.GetSafeHwnd() && header->code == NEB_HCN_BUTTONCLICK) {
    // Button 0 is the one onMoving puts into the header.
    if (reinterpret_cast<NEB_NMHCBUTTON *>(header)->button == 0)
      dock();
  }
}

LRESULT CfrmPager::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: {
    const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
    // A result of -1 makes CreateEx fail, so the children are not built for a window that will not
    // exist.
    return result == -1 ? -1 : onCreate();
  }
  case WM_DESTROY: {
    const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
    onDestroy();
    return result;
  }
  case WM_TIMER: {
    const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
    // Comes after the default handling, and nothing but a local value is used once it returns.
    onTimer(UINT_PTR(wParam));
    return result;
  }
  case WM_ERASEBKGND:
    return eraseBackground(HDC(wParam));
  case WM_PAINT: {
    // Everything is drawn by the background erase and the children: painting only validates.
    PAINTSTRUCT paint{};
    ::BeginPaint(m_hWnd, &paint);
    ::EndPaint(m_hWnd, &paint);
    return 0;
  }
  case WM_CTLCOLORDLG:
    return LRESULT(m_hBackground);
  case WM_CTLCOLORSTATIC:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLOREDIT:
    return LRESULT(controlColor(HDC(wParam), HWND(lParam)));
  case WM_LBUTTONDOWN: {
    // The casts to short keep the sign: coordinates can be negative, and LOWORD alone would turn
    // -5 into 65531.
    POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    ClientToScreen(&p);
    // A press on the pager's own area is passed on as a press on a caption, so the window can be
    // dragged anywhere although it has none. This message expects screen coordinates, hence the
    // conversion above.
    SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    return 0;
  }
  case WM_MOVING: {
    const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
    // Undocks first, so the position stored below is read with the top left flags.
    onMoving();
    const RECT *to = reinterpret_cast<const RECT *>(lParam);
    if (to != nullptr) {
      m_nPositionX = to->left;
      m_nPositionY = to->top;
    }
    return result;
  }
  case WM_NOTIFY: {
    onNotify(reinterpret_cast<NMHDR *>(lParam));
    // Leaves the switch, so the default handling sees the notification as well.
    break;
  }
  default:
    break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
