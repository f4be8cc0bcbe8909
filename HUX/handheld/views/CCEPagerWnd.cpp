// The pager's window: creation of the pane pager and its floating copy, what the frame gives it,
// the blink and countdown on the frame's timer, and its buttons, links and picture taps.
#include "CCEPagerWnd.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "GUI_LinkAddress.h"
#include "NEB_CMessageBox.h"

#include <algorithm>

namespace {

const UINT kTextId = 1000;
const UINT kPictureId = 1001;
const UINT kFloatingCopyId = 1000;
const int kFloatingCopyHeight = 40;
// The picture taps and reports of the preview.
const UINT kPictureLoaded = NEB_IPN_LOADED;
const UINT kPictureLoadFailed = NEB_IPN_LOADFAILED;
const UINT kPictureRenderFailed = NEB_IPN_RENDERFAILED;

// How a pager of one kind looks: the background colour and whether show() may open a floating copy
// for it.
struct KindLook {
  COLORREF colour;
  bool floats;
};
const COLORREF kYellow = RGB(239, 244, 11);
const COLORREF kGrey = RGB(192, 192, 192);
// Indexed by the pager's kind, so the order is the meaning: an entry put in the middle shifts the
// kinds after it. Kind 10, the sticky note, is the green entry RGB(134, 248, 7).
const KindLook kKinds[] = {
    {kYellow, true},  {kGrey, true},  {kYellow, true},          {kGrey, true},  {kGrey, false},
    {kGrey, true},    {kGrey, true},  {kGrey, false},           {RGB(148, 173, 239), true},
    {kGrey, false},   {RGB(134, 248, 7), true},                 {kGrey, false}, {kGrey, true},
    {kGrey, false},   {kGrey, false}, {kGrey, false},           {kGrey, true},  {kGrey, true},
    {RGB(186, 220, 220), true},       {kYellow, true},          {kGrey, true},  {kGrey, true}};

// A kind outside the table, such as -1 or 22, falls back to entry 1: grey and floating.
const KindLook &lookOf(int kind) {
  return kind >= 0 && kind < int(std::size(kKinds)) ? kKinds[kind] : kKinds[1];
}

UINT slaveIgnoredMessage() {
  // Registered once and kept in a static. Windows gives one number for this string throughout the
  // session, so a pager and its copy agree on it.
  static const UINT message = ::RegisterWindowMessage(TEXT("_NEB_WM_SLAVEIGNORED"));
  return message;
}

CString pagerText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CCEPagerWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_KILLFOCUS()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CCEPagerWnd::CCEPagerWnd(int kind, DWORD request, DWORD user, UINT_PTR timerId)
    : m_hRequest(request), m_hUser(user), m_nKind(kind), m_nTimerId(timerId) {
  // The brush belongs to the pager and is handed out on WM_CTLCOLORDLG, so it has to live as long
  // as the window does.
  m_brBackground.CreateSolidBrush(lookOf(kind).colour);
  slaveIgnoredMessage();
}

CCEPagerWnd::~CCEPagerWnd() {
  // The window has to go while this class is still whole: in the base destructor the message map
  // is CWnd's own again and OnDestroy would not run.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEPagerWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  m_pOwner = parent;
  m_pMaster = nullptr;
  m_ptIcon = CPoint(4, 3);
  const CString windowClass = AfxRegisterWndClass(0);
  // WS_POPUP and WS_CHILD exclude each other, so the caller's style is corrected here;
  // createFloatingCopy does the reverse.
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD, rect, parent, id);
}

BOOL CCEPagerWnd::createFloatingCopy(DWORD exStyle, DWORD style, const RECT &rect, CCEPagerWnd *master, UINT id) {
  // Without an owner, post() and send() do nothing in a copy. Its taps reach the frame through the
  // master, which must therefore outlive the copy.
  m_pOwner = nullptr;
  m_pMaster = master;
  const CString windowClass = AfxRegisterWndClass(0);
  return CWnd::CreateEx(exStyle, windowClass, nullptr, (style & ~WS_CHILD) | WS_POPUP, rect, nullptr, id);
}

int CCEPagerWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  CCEUIContext &context = CCEUIContext::instance();
  if (context.m_pImageList12 != nullptr) {
    // 12 x 12 stays in force if the size of the list's icons cannot be read.
    int width = 12, height = 12;
    ::ImageList_GetIconSize(context.m_pImageList12->GetSafeHandle(), &width, &height);
    m_szIcon = CSize(width, height);
  }
  // A sticky note's text can be selected and copied; every other text passes taps on.
  const DWORD textStyle = NEB_ES_TRANSPARENT | (m_nKind == 10 ? 0 : NEB_ES_PASSTHROUGH);
  // The children start with an empty rectangle, as their places depend on content that arrives
  // later.
  const RECT none{0, 0, 0, 0};
  m_text.Create(0, WS_CHILD | WS_VISIBLE | textStyle, none, this, kTextId);
  m_text.setMargins(CSize(0, 0));
  m_text.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  m_picture.Create(0, WS_CHILD | WS_BORDER | NEB_IPS_HANDCURSOR, none, this, kPictureId);
  m_picture.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  const CString failed = pagerText(IDS_CE_PICTURE_FAILED);
  m_picture.setStatusTexts(pagerText(IDS_CE_PICTURE_LOADING), TEXT(""), failed, TEXT(""),
                           pagerText(IDS_CE_PICTURE_PROGRESS), pagerText(IDS_CE_PICTURE_RENDER_FAILED));
  m_picture.setBackgroundColor(lookOf(m_nKind).colour);
  return 0;
}

void CCEPagerWnd::OnDestroy() {
  // The copy goes first, because it holds a plain pointer to this pager and uses it when it loses
  // focus.
  m_pFloatingCopy.reset();
  destroyButtons();
  m_picture.DestroyWindow();
  m_text.DestroyWindow();
  CWnd::OnDestroy();
}

void CCEPagerWnd::hidePager() {
  show(0);
  if (::IsWindow(m_hWnd)) ShowWindow(SW_HIDE);
}

bool CCEPagerWnd::kindFloats() const { return lookOf(m_nKind).floats; }

// Zero closes the floating copy; any other flag opens one, unless it is already open or the kind
// does not float. A copy refuses the call, so copies never nest.
void CCEPagerWnd::show(int flag) {
  if (isFloatingCopy() || !::IsWindow(m_hWnd)) return;
  if (flag == 0) {
    m_pFloatingCopy.reset();
    return;
  }
  if (m_pFloatingCopy != nullptr || !kindFloats()) return;
  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
  auto copy = std::make_unique<CCEPagerWnd>(m_nKind, m_hRequest, m_hUser, m_nTimerId);
  // On a screen 480 pixels high the copy may grow to 360.
  copy->m_nMaxHeight = ::GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  copy->m_nFlashing = m_nFlashing;
  copy->m_nIconVisible = m_nIconVisible;
  copy->m_nCountdown = m_nCountdown;
  copy->m_strText = m_strText;
  copy->m_nIcon = m_nIcon;
  copy->m_aButtons = m_aButtons;
  copy->m_aDisabled = m_aDisabled;
  // Only a starting size: 785 x 40 on a screen 800 wide, before recalcLayout() runs on the
  // finished content.
  const RECT place{0, 0, screenWidth - 15, kFloatingCopyHeight};
  // On failure the local unique_ptr deletes the half-made copy and the pager stays as it was.
  if (!copy->createFloatingCopy(WS_EX_TOPMOST | WS_EX_WINDOWEDGE, WS_POPUP, place, this, kFloatingCopyId)) return;
  // Needs both the copy's window and the records and disabled ids copied above, so it can only
  // come after the creation.
  copy->createButtons();
  copy->applyText();
  if (!m_strImage.IsEmpty()) copy->openPicture(m_strImage, m_szPicture, m_nScale);
  copy->recalcLayout();
  // Stored before it is shown, so a show() reached through the messages of activation finds the
  // copy and returns instead of making a second one.
  m_pFloatingCopy = std::move(copy);
  m_pFloatingCopy->ShowWindow(SW_SHOWNOACTIVATE);
  ::SetForegroundWindow(m_pFloatingCopy->m_hWnd);
  m_pFloatingCopy->SetFocus();
}

// -- content

void CCEPagerWnd::setText(const CString &text, int icon) {
  // The setters share this pattern: change the own state first, then pass the same call to the
  // copy. The copy has none of its own, so the chain ends after one step.
  m_strText = text;
  m_nIcon = icon;
  applyText();
  if (m_pFloatingCopy != nullptr) m_pFloatingCopy->setText(text, icon);
}

void CCEPagerWnd::setImage(const CString &path) {
  // An empty path leaves the present picture in place; it does not clear it.
  if (path.IsEmpty()) return;
  // The header's size, checked: a picture of no size, a negative width or more pixels than a
  // picture may have is no picture, and the note keeps its text.
  const SIZE size = m_picture.getImageFileSize(path, 1, FALSE);
  // Multiplied in 64 bits, since 70000 x 70000 would overflow an int and could slip under the
  // limit.
  if (size.cx <= 0 || size.cy <= 0 || (long long)size.cx * size.cy > NEB_MAX_PICTURE_PIXELS) return;
  // The smallest scale that fits the picture and its frame within 165 x 65.
  const SIZE frame = m_picture.calcScaledSize(SIZE{0, 0}, 1, TRUE);
  // A picture of size 0 x 0 measures the frame alone, which leaves the room for the pixels
  // themselves.
  const long long widthRoom = 165 - frame.cx, heightRoom = 65 - frame.cy;
  // Division rounded up. With a frame of 2 x 2 the room is 163 x 63, so 400 x 300 gives 562 / 163
  // = 3 by width and 362 / 63 = 5 by height; the larger, 5, makes it 80 x 60.
  const long long byWidth = (size.cx + widthRoom - 1) / widthRoom;
  const long long byHeight = (size.cy + heightRoom - 1) / heightRoom;
  const int scale = int(std::max({1LL, byWidth, byHeight}));
  openPicture(path, m_picture.calcScaledSize(size, scale, TRUE), scale);
  recalcLayout();
  if (m_pFloatingCopy != nullptr) {
    // Takes m_szPicture rather than the computed size, because openPicture() has set it to zero if
    // the file could not be opened.
    m_pFloatingCopy->openPicture(path, m_szPicture, scale);
    m_pFloatingCopy->recalcLayout();
  }
}

// The path is kept even when the file cannot be opened, so the picture's link still leads to it;
// only the size becomes zero. The scale is stored before the file is set, as the loaded report
// starts the rendering with it.
void CCEPagerWnd::openPicture(const CString &path, CSize size, int scale) {
  m_strImage = path;
  m_nScale = scale;
  m_szPicture = size;
  if (::IsWindow(m_picture.m_hWnd) && !m_picture.setImageFile(path)) m_szPicture = CSize(0, 0);
}

// A file whose header looked right but whose pixels cannot be read: the note without picture.
void CCEPagerWnd::dropPicture() {
  // The path stays, so onPictureTap() still works from the text's link. The pager and its copy
  // each get here through the reports of their own picture control.
  m_szPicture = CSize(0, 0);
  recalcLayout();
}

void CCEPagerWnd::setButtons(const CPagerButton *buttons, int count) {
  // A negative count is taken as no buttons.
  m_aButtons.assign(buttons, buttons + std::max(count, 0));
  // New buttons start enabled, even where an id was disabled before.
  m_aDisabled.clear();
  createButtons();
  recalcLayout();
  if (m_pFloatingCopy != nullptr) m_pFloatingCopy->setButtons(buttons, count);
}

// Builds the button windows anew from m_aButtons. Before the pager has a window only the records
// are kept, and they wait for a later call.
void CCEPagerWnd::createButtons() {
  destroyButtons();
  if (!::IsWindow(m_hWnd)) return;
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  for (const CPagerButton &record : m_aButtons) {
    auto button = std::make_unique<NEB_CButton>();
    // A button that cannot be made is left out, and button() then returns null for its id.
    if (!button->Create(record.caption, WS_CHILD | WS_VISIBLE | WS_BORDER, none, this, record.id)) continue;
    button->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
    const RECT margins{5, 3, 5, 3};
    button->setMargins(&margins);
    if (context.m_pImageList12 != nullptr) button->setIcon(context.m_pImageList12.get(), record.icon, -1);
    // The disabled state lives in m_aDisabled and not in the windows, so it survives a rebuild and
    // carries over to the floating copy.
    if (std::find(m_aDisabled.begin(), m_aDisabled.end(), record.id) != m_aDisabled.end())
      button->EnableWindow(FALSE);
    m_buttons.push_back(std::move(button));
  }
}

void CCEPagerWnd::destroyButtons() {
  for (auto &button : m_buttons)
    if (::IsWindow(button->m_hWnd)) button->DestroyWindow();
  m_buttons.clear();
}

// The result belongs to m_buttons and is gone after the next setButtons() or createButtons(), so
// it should not be kept.
NEB_CButton *CCEPagerWnd::button(UINT id) const {
  for (const auto &button : m_buttons)
    if (::IsWindow(button->m_hWnd) && UINT(button->GetDlgCtrlID()) == id) return button.get();
  return nullptr;
}

void CCEPagerWnd::setFlashing(int on) {
  m_nFlashing = on;
  // Flashing may stop in the half where the icon is hidden; this brings it back.
  if (!on) m_nIconVisible = 1;
  InvalidateRect(CRect(m_ptIcon, m_szIcon), FALSE);
  if (on) flashFrame();
  if (m_pFloatingCopy != nullptr) m_pFloatingCopy->setFlashing(on);
}

// The frame asks for attention once for each flashing pager; the display shows it as the
// urgency hint while the handheld's window is not active.
void CCEPagerWnd::flashFrame() {
  if (isFloatingCopy() || m_bFlashedFrame || m_pOwner == nullptr || !::IsWindow(m_pOwner->m_hWnd)) return;
  m_bFlashedFrame = true;
  FLASHWINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = m_pOwner->m_hWnd;
  // FLASHW_TIMERNOFG goes on flashing until the window comes to the foreground.
  info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  ::FlashWindowEx(&info);
}

void CCEPagerWnd::setCountdown(int seconds) {
  // Counted in timer ticks, two to a second: 30 seconds become 60. Zero or less means no
  // countdown.
  m_nCountdown = std::max(seconds, 0) * 2;
  invalidateCountdown();
  if (m_pFloatingCopy != nullptr) m_pFloatingCopy->setCountdown(seconds);
}

void CCEPagerWnd::enableButton(UINT id, BOOL enable) {
  // Removed first in either case, so an id is in the list at most once however often it is
  // disabled.
  m_aDisabled.erase(std::remove(m_aDisabled.begin(), m_aDisabled.end(), id), m_aDisabled.end());
  if (!enable) m_aDisabled.push_back(id);
  for (const auto &button : m_buttons)
    if (::IsWindow(button->m_hWnd) && UINT(button->GetDlgCtrlID()) == id) button->EnableWindow(enable);
  if (m_pFloatingCopy != nullptr) m_pFloatingCopy->enableButton(id, enable);
}

// Answers from the list alone, so an id without a button counts as enabled.
BOOL CCEPagerWnd::isButtonEnabled(UINT id) const {
  return std::find(m_aDisabled.begin(), m_aDisabled.end(), id) == m_aDisabled.end();
}

int CCEPagerWnd::setMaxHeight(int pixels) {
  const int previous = m_nMaxHeight;
  m_nMaxHeight = pixels;
  recalcLayout();
  if (m_pFloatingCopy != nullptr) m_pFloatingCopy->setMaxHeight(pixels);
  return previous;
}

// -- the frame's timer

void CCEPagerWnd::onTimer(UINT_PTR timerId) {
  // The copy is given the same timer id, so it accepts the tick passed on below.
  if (timerId != m_nTimerId) return;
  if (m_nFlashing) {
    m_nIconVisible = !m_nIconVisible;
    InvalidateRect(CRect(m_ptIcon, m_szIcon), FALSE);
  }
  if (m_nCountdown != 0) {
    --m_nCountdown;
    // Sent on the step from 1 to 0 alone, so one countdown reports once. The copy counts along for
    // its display but stays silent. Being posted, the message cannot make the frame close this
    // pager in the middle of the tick.
    if (m_nCountdown == 0 && !isFloatingCopy()) post(WM_PAGERTIMEOUT, 0);
    // The shown second changes on even counts: 60 to 59 repaints nothing, 59 to 58 does.
    if (m_nCountdown % 2 == 0) invalidateCountdown();
  }
  if (m_pFloatingCopy != nullptr) m_pFloatingCopy->onTimer(timerId);
}

void CCEPagerWnd::invalidateCountdown() {
  if (::IsWindow(m_hWnd)) InvalidateRect(&m_rcCountdown, FALSE);
}

// -- what goes to the frame

// The pager goes by its window handle, which the window layer never gives another window: the
// frame finds it, or nothing when it closed before the message arrived.
void CCEPagerWnd::post(UINT message, WPARAM wParam) const {
  if (m_pOwner != nullptr && ::IsWindow(m_pOwner->m_hWnd)) m_pOwner->PostMessage(message, wParam, LPARAM(m_hWnd));
}

// Waits for the frame to finish. The hyperlink message carries a pointer to a local CString, which
// would be gone before a posted message arrived.
void CCEPagerWnd::send(UINT message, WPARAM wParam) const {
  if (m_pOwner != nullptr && ::IsWindow(m_pOwner->m_hWnd)) m_pOwner->SendMessage(message, wParam, 0);
}

void CCEPagerWnd::onButton(UINT id) {
  // The frame is told the master's handle, never the copy's, so a tap in either window looks the
  // same to it.
  if (isFloatingCopy()) {
    m_pMaster->onButton(id);
    return;
  }
  post(WM_PAGERCOMMAND, id & 0xFFFFu);
}

// A link of the text, by the text it shows: the picture's link opens the picture; any other opens
// the address that text stands for, by the link rule of every peer's text, or says why it opens
// nothing.
void CCEPagerWnd::onLink(const CString &shown) {
  if (isFloatingCopy()) {
    m_pMaster->onLink(shown);
    return;
  }
  // Tested before the link rule, because this caption is a text of the program and not an address.
  if (shown == pagerText(IDS_CE_CLICK_TO_VIEW_IMAGE)) {
    onPictureTap();
    return;
  }
  CString address;
  const gui::ELinkRefusal why = gui::readLinkAddress(shown, address);
  if (why == gui::ELinkRefusal_NONE) send(WM_GO_TO_HYPERLINK, WPARAM(&address));
  else if (!shown.IsEmpty())
    ShowMessageBox(this, gui::linkRefusalText(shown, why, true), gui::linkRefusalCaption(), MB_OK | MB_ICONEXCLAMATION);
}

void CCEPagerWnd::onPictureTap() {
  if (isFloatingCopy()) {
    m_pMaster->onPictureTap();
    return;
  }
  if (m_strImage.IsEmpty()) return;
  CString address = MakeFileUrl(m_strImage);
  send(WM_GO_TO_HYPERLINK, WPARAM(&address));
}

BOOL CCEPagerWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Matched by window handle rather than by id, so a command from a menu or an accelerator, whose
  // lParam is 0, goes to the base class.
  for (const auto &button : m_buttons)
    if (lParam != 0 && HWND(lParam) == button->m_hWnd) {
      onButton(id);
      return TRUE;
    }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CCEPagerWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header->idFrom == kTextId && header->code == NEB_EN_LINKCLICK) {
    // The cast holds only after the id and code were checked, as other notifications bring other
    // structures.
    const auto *link = reinterpret_cast<const NEB_NMEDITLINK *>(lParam);
    onLink(m_text.textFormat().getLinkText(link->link));
    *result = 0;
    return TRUE;
  }
  if (header->idFrom == kPictureId) {
    // The picture works in two steps: once the file is loaded, rendering starts at the stored
    // scale, and a failure in either step drops the picture.
    if (header->code == UINT(NM_CLICK)) onPictureTap();
    else if (header->code == kPictureLoaded) m_picture.startRendering(m_nScale);
    else if (header->code == kPictureLoadFailed || header->code == kPictureRenderFailed) dropPicture();
    *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

LRESULT CCEPagerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORDLG) return LRESULT(m_brBackground.GetSafeHandle());
  // The copy's notice that it lost focus ends here.
  if (message == slaveIgnoredMessage()) return 0;
  if (message == WM_USER_INFOCHANGE) {
    // The text is built again only for this pager's own user, and only when bit 0x1000 of lParam
    // is set.
    if (DWORD(wParam) == m_hUser && (lParam & 0x1000) != 0) applyText();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void CCEPagerWnd::OnKillFocus(CWnd *newFocus) {
  CWnd::OnKillFocus(newFocus);
  // Posted, so the change of focus is complete before the master handles it.
  if (isFloatingCopy() && ::IsWindow(m_pMaster->m_hWnd)) m_pMaster->PostMessage(slaveIgnoredMessage(), 0, 0);
}

// Taps on the pager's own background do nothing.
void CCEPagerWnd::OnLButtonDown(UINT, CPoint) {}

CString CCEPagerWnd::makeMarkupText(const CString &text, int links) { return toMarkupText(text, links); }
