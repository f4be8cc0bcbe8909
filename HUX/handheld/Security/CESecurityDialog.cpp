// NEB_CSecurityDialog: layout, controls, painting and the commands posted to the owner.
#include "CESecurityDialog.h"

#include "CEMessages.h"
#include "CEResource.h"
#include "sipapi.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// Builds one prompt as a popup window, paints it and reports its buttons to the owner. Create
// prepares the content and GDI objects, measures everything in layout and only then makes the
// window; OnCreate places the controls in the rectangles layout stored, so that order must hold. A
// button press is posted to the owner with the window handle, and the owner decides when the
// prompt closes. Fonts, brushes and the icon are shared with the controls and painting, and stay
// until releaseGdi, after the window is gone.
const TCHAR kClassName[] = TEXT("NEB_CSecurityDialog");
const DWORD kWindowStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER;
const DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_BS_FRAMED | NEB_BS_ROUNDED;
const UINT kSliderId = 2000;
// The close box and the icon are 16 pixels high, which leaves one pixel above and below them in
// this band.
const int kCaptionHeight = 18;
const int kBodyTop = 28;

// A positive lfHeight asks for a cell height of 13 pixels, not a character height. The caller owns
// the font; the dialog frees its two in releaseGdi.
HFONT promptFont(int weight) {
  LOGFONT lf{};
  lf.lfHeight = 13;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
  return CreateFontIndirect(&lf);
}

// The width of a label in the DC's font, its '&' markers not counted.
int labelWidth(HDC dc, const CString &text) {
  CString ignored;
  return int(NEB_CButton::fitText(dc, text, -1, ignored).cx);
}

int screenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

// Takes the handle by reference and sets it to null, so a repeated release does nothing.
template <typename T> void deleteObject(T &object) {
  if (object) DeleteObject(object);
  object = nullptr;
}

} // namespace

// WM_COMMAND is taken by the OnCommand override, and slider, colour and placement messages by
// DefWindowProc, so they have no entries here.
BEGIN_MESSAGE_MAP(NEB_CSecurityDialog, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

NEB_CSecurityDialog::NEB_CSecurityDialog(int state, unsigned int transaction, unsigned int user, const CString &name,
                                         CWnd *owner, int canChooseMethod, int roleIsInitiator)
    : m_nState(state), m_hTransaction(transaction), m_hUser(user), m_strName(name),
      m_nCanChooseMethod(canChooseMethod), m_nRoleIsInitiator(roleIsInitiator), m_pOwner(owner),
      m_msgCommand(WM_SEC_SECURITYDLGCOMMAND) {}

// Destroys the window while this class is still whole, so its own OnDestroy runs. The GDI objects
// go afterwards, because the controls use them until then.
NEB_CSecurityDialog::~NEB_CSecurityDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  releaseGdi();
}

SIZE NEB_CSecurityDialog::bodySize() const {
  const CSize size = m_body.getSize();
  return SIZE{size.cx, size.cy};
}

// The close box has the same id as a Cancel button and is returned only if no button in the row
// carries that command. The pointer does not outlive OnDestroy, which empties the row.
CWnd *NEB_CSecurityDialog::button(UINT command) {
  for (auto &b : m_buttons)
    if (UINT(b->GetDlgCtrlID()) == command) return b.get();
  return command == kPromptCancel && m_closeBox.m_hWnd ? &m_closeBox : nullptr;
}

// Frees the GDI objects of an earlier call first, so a repeated call does not leak them. If the
// window cannot be made, the new ones stay until the destructor.
BOOL NEB_CSecurityDialog::Create(CWnd *parent) {
  releaseGdi();
  buildContent();
  m_hCaptionBrush = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
  m_hBodyBitmap = LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_CE_BACKGROUND));
  // Falls back to the plain window colour if the background bitmap cannot be loaded, so there is
  // still a brush for the body and footer.
  m_hBodyBrush = m_hBodyBitmap ? CreatePatternBrush(m_hBodyBitmap) : CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  m_hTextFont = promptFont(FW_NORMAL);
  m_hTitleFont = promptFont(FW_BOLD);
  // Loaded without LR_SHARED, so this object owns the icon and has to destroy it.
  if (m_nIconId)
    m_hIcon = HICON(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIconId), IMAGE_ICON, 16, 16, 0));
  layout();
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kClassName;
  // AfxRegisterClass also succeeds when the class is already registered, so later prompts pass
  // this test too.
  if (!AfxRegisterClass(&wc)) return FALSE;
  const RECT r = windowRect();
  return CreateEx(0, kClassName, m_strTitle, kWindowStyle, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  parent ? parent->m_hWnd : nullptr, nullptr);
}

// Title, body, slider and button row, measured with the screen's DC; the dialog's size follows.
void NEB_CSecurityDialog::layout() {
  const int W = screenWidth();
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, m_hTitleFont);
  // The 16 + 3 for the icon matches the x of 19 at which OnPaint starts the title; without an icon
  // the title starts at 1.
  m_nTitleWidth = (m_hIcon ? 16 + 3 : 1) + labelWidth(dc, m_strTitle) + 16 + (m_bHasCloseBox ? 5 : 0);
  // The limits agree with each other: on a screen 240 wide the title stops at 218, and the body at
  // 198, which with its 20 of margin is 218 again.
  m_nTitleWidth = std::min(m_nTitleWidth, W - 22);
  SelectObject(dc, m_hTextFont);
  m_body.setFont(m_hTextFont);
  m_body.setWidth(W - 42, dc);
  m_body.setText(m_strText, dc);
  const CSize body = m_body.getSize();
  int bottom = kBodyTop + int(body.cy);
  m_sliderRect = RECT{0, 0, 0, 0};
  if (m_sliderOptions.GetSize() > 0) bottom = layoutSlider(dc, bottom + 10);
  int widest = 0;
  for (INT_PTR i = 0; i < m_buttonLabels.GetSize(); ++i) widest = std::max(widest, labelWidth(dc, m_buttonLabels[i]));
  SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  m_nButtonWidth = std::max(widest + 12, 60);
  const int count = int(m_buttonLabels.GetSize());
  // The gap of 5 lies only between buttons, so the last one is taken off: two buttons of 60 give 2
  // * 65 - 5 = 125. No buttons give 0 rather than -5.
  const int rowWidth = count > 0 ? count * (m_nButtonWidth + 5) - 5 : 0;
  const int rowTop = bottom + 10;
  // The widest element decides. With a slider present, its rectangle must already have been set by
  // layoutSlider.
  m_nWidth = std::max({int(body.cx) + 20, m_nTitleWidth, rowWidth + 10,
                       m_sliderOptions.GetSize() > 0 ? int(m_sliderRect.right - m_sliderRect.left) : 0});
  m_nHeight = rowTop + 18 + 5;
  const int rowLeft = (m_nWidth - rowWidth) / 2;
  m_buttonRow = RECT{rowLeft, rowTop, rowLeft + rowWidth, rowTop + 18};
  // Set last, because centring the body needs the final width.
  m_body.setOrigin(POINT{(m_nWidth - int(body.cx)) / 2, kBodyTop});
}

// The option labels in columns above the slider, the end labels under it; the bottom of the
// lowest element.
int NEB_CSecurityDialog::layoutSlider(HDC dc, int top) {
  const int W = screenWidth();
  const int sliderWidth = W - 22;
  const int options = int(m_sliderOptions.GetSize());
  const int column = (W - 52) / 3;
  // Two options take a double step, so the second lands in the third column. On a screen 240 wide
  // the column is 62 and the step 72: three options start at 5, 77 and 149, two at 5 and 149.
  const int step = (column + 10) * (options == 2 ? 2 : 1);
  // Emptied first, so a repeated layout does not pile up labels.
  m_optionLabels.clear();
  int tallest = 0;
  for (int i = 0; i < options; ++i) {
    auto label = std::make_unique<NEB_CTextFormat>();
    label->setFont(m_hTextFont);
    label->setWidth(column, dc);
    label->setText(m_sliderOptions[i], dc);
    // The outer labels lean towards the ends of the slider; a single option counts as the first
    // and is aligned left.
    label->setAlignment(i == 0 ? NEB_ETFAlign_LEFT : i == options - 1 ? NEB_ETFAlign_RIGHT : NEB_ETFAlign_CENTRE, dc);
    tallest = std::max(tallest, int(label->getSize().cy));
    m_optionLabels.push_back(std::move(label));
  }
  for (int i = 0; i < options; ++i) {
    NEB_CTextFormat &label = *m_optionLabels[size_t(i)];
    // Needs the tallest label, hence the second loop. Shorter labels are moved down so that all
    // end just above the slider: with a tallest of 26, a label of 13 starts 13 lower.
    label.setOrigin(POINT{5 + i * step, top + tallest - int(label.getSize().cy)});
  }
  const int sliderTop = top + tallest;
  m_sliderRect = RECT{0, sliderTop, sliderWidth, sliderTop + 30};
  const int third = sliderWidth / 3;
  m_leftLabel.setFont(m_hTextFont);
  m_leftLabel.setWidth(third, dc);
  m_leftLabel.setText(m_strSliderLeft, dc);
  m_leftLabel.setOrigin(POINT{5, int(m_sliderRect.bottom)});
  m_rightLabel.setFont(m_hTextFont);
  m_rightLabel.setWidth(third, dc);
  m_rightLabel.setText(m_strSliderRight, dc);
  m_rightLabel.setAlignment(NEB_ETFAlign_RIGHT, dc);
  // Placed by its measured width, so its right edge stays 5 pixels from the slider's end.
  m_rightLabel.setOrigin(POINT{sliderWidth - 5 - int(m_rightLabel.getSize().cx), int(m_sliderRect.bottom)});
  return int(m_sliderRect.bottom) + std::max(int(m_leftLabel.getSize().cy), int(m_rightLabel.getSize().cy));
}

// The dialog and its footer centred together where the input panel leaves room, the border
// around the dialog.
RECT NEB_CSecurityDialog::windowRect() const {
  RECT area{0, 0, screenWidth(), GetSystemMetrics(SM_CYSCREEN)};
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  // While the input panel is up, only the part of the screen it leaves visible is used.
  if (SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON)) area = sip.rcVisibleDesktop;
  int footer = 0;
  // During Create the footer has no window yet and counts as 0; once it exists, its height and a
  // gap of 4 are included.
  if (m_footer.m_hWnd) {
    RECT f{};
    ::GetWindowRect(m_footer.m_hWnd, &f);
    footer = int(f.bottom - f.top) + 4;
  }
  RECT r;
  r.left = area.left + (area.right - area.left - m_nWidth) / 2;
  // With a height of 320, a dialog of 100 and a footer of 36 including the gap, the top is (320 -
  // 136) / 2 = 92. The one-pixel inflation below then makes room for WS_BORDER, so the client area
  // keeps the measured size.
  r.top = area.top + (area.bottom - area.top - (m_nHeight + footer)) / 2;
  r.right = r.left + m_nWidth;
  r.bottom = r.top + m_nHeight;
  ::InflateRect(&r, 1, 1);
  return r;
}

int NEB_CSecurityDialog::OnCreate(CREATESTRUCT *cs) {
  // Returning -1 makes window creation fail, so no controls are made on a window that did not
  // initialise.
  if (CWnd::OnCreate(cs) == -1) return -1;
  createControls();
  return 0;
}

void NEB_CSecurityDialog::createControls() {
  // The title is cut to the band left by the icon and the close box.
  int titleSpace = m_nWidth - 1 - (m_hIcon ? 16 + 2 : 0) - (m_bHasCloseBox ? 21 : 0);
  // Measured in the title font, as OnPaint draws it. The cut text goes to m_strShownTitle, while
  // m_strTitle stays complete.
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, m_hTitleFont);
  NEB_CButton::fitText(dc, m_strTitle, titleSpace, m_strShownTitle);
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  if (m_bHasCloseBox) {
    m_closeBox.Create(TEXT(""), WS_CHILD | WS_VISIBLE | NEB_BS_TRANSPARENT, RECT{0, 0, 16, 16}, this, kPromptCancel);
    m_closeBox.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
    const int margin = (kCaptionHeight - 16) / 2;
    // The margin is (18 - 16) / 2 = 1, so in a dialog 218 wide the box starts at 201.
    m_closeBox.MoveWindow(m_nWidth - margin - 16, margin, 16, 16);
  }
  createSlider();
  createButtons();
  createFooter();
  if (!m_buttons.empty()) m_buttons.front()->SetFocus();
}

void NEB_CSecurityDialog::createSlider() {
  if (m_sliderOptions.GetSize() == 0) return;
  const RECT &r = m_sliderRect;
  // Registers the trackbar class, without which the CreateEx below would fail.
  InitCommonControls();
  if (!m_slider.CreateEx(0, TRACKBAR_CLASS, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                         r.right - r.left, r.bottom - r.top, m_hWnd, reinterpret_cast<HMENU>(uintptr_t(kSliderId))))
    return;
  m_slider.SendMessage(WM_SETFONT, WPARAM(m_hTextFont), FALSE);
  // The range runs from 0 to one less than the number of options, so a position is also the index
  // of an option.
  m_slider.SetRange(0, int(m_sliderOptions.GetSize()) - 1, TRUE);
  m_slider.SetPos(m_nSliderPosition);
  // Stored at once, because WM_HSCROLL arrives only when the slider moves; an untouched slider
  // must still report its initial choice.
  m_nChosenPosition = m_nSliderPosition;
}

// Labels and commands are parallel arrays matched by index. The step of width + 5 must agree with
// the row width worked out in layout, or the row is no longer centred.
void NEB_CSecurityDialog::createButtons() {
  int left = int(m_buttonRow.left);
  for (INT_PTR i = 0; i < m_buttonLabels.GetSize(); ++i) {
    auto b = std::make_unique<NEB_CButton>();
    const RECT r{left, m_buttonRow.top, left + m_nButtonWidth, m_buttonRow.bottom};
    b->Create(m_buttonLabels[i], kButtonStyle, r, this, m_buttonCommands[i]);
    b->SendMessage(WM_SETFONT, WPARAM(m_hTextFont), FALSE);
    for (INT_PTR d = 0; d < m_disabledCommands.GetSize(); ++d)
      if (m_disabledCommands[d] == m_buttonCommands[i]) b->EnableWindow(FALSE);
    m_buttons.push_back(std::move(b));
    left += m_nButtonWidth + 5;
  }
}

void NEB_CSecurityDialog::createFooter() {
  if (m_strFooter.IsEmpty()) return;
  // The footer borrows the font and brush, which the dialog still owns. Placing again moves the
  // dialog up to make room for the footer, which the first placement could not count.
  if (m_footer.Create(m_strFooter, m_hTextFont, m_hBodyBrush, this)) place();
}

// Placed again with its footer: after the footer exists and when the screen's work area changed.
void NEB_CSecurityDialog::place() {
  const RECT r = windowRect();
  ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Comes after the move, because the footer takes its position from the dialog.
  if (m_footer.m_hWnd) m_footer.updateLayout();
}

// Paints the caption band and the body in one pass, with the brush origin at the client corner so
// the pattern starts there. Returning TRUE tells Windows that the background is done.
BOOL NEB_CSecurityDialog::OnEraseBkgnd(CDC *dc) {
  RECT client;
  GetClientRect(&client);
  RECT caption = client, body = client;
  caption.bottom = std::min(client.bottom, LONG(kCaptionHeight));
  body.top = caption.bottom;
  ::SetBrushOrgEx(dc->GetSafeHdc(), 0, 0, nullptr);
  ::FillRect(dc->GetSafeHdc(), &caption, m_hCaptionBrush);
  ::FillRect(dc->GetSafeHdc(), &body, m_hBodyBrush);
  return TRUE;
}

void NEB_CSecurityDialog::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  int x = 1;
  if (m_hIcon) {
    DrawIconEx(dc, 1, 1, m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
    x = 19;
  }
  // Font and text colour are restored straight after the title, but the transparent mode stays
  // until the labels are drawn, so the background shows through them.
  HGDIOBJ oldFont = SelectObject(dc, m_hTitleFont);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  ExtTextOut(dc, x, 2, 0, nullptr, m_strShownTitle, UINT(m_strShownTitle.GetLength()), nullptr);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  m_body.draw(dc, &ps.rcPaint);
  for (auto &label : m_optionLabels) label->draw(dc, &ps.rcPaint);
  // The end labels get their text and position only in layoutSlider, so they are drawn only when
  // there are options.
  if (m_sliderOptions.GetSize() > 0) {
    m_leftLabel.draw(dc, &ps.rcPaint);
    m_rightLabel.draw(dc, &ps.rcPaint);
  }
  SetBkMode(dc, oldMode);
  ::EndPaint(m_hWnd, &ps);
}

// A tap on the prompt's own surface does nothing.
void NEB_CSecurityDialog::OnLButtonDown(UINT, CPoint) {}

BOOL NEB_CSecurityDialog::OnCommand(WPARAM wParam, LPARAM) {
  const UINT command = LOWORD(wParam);
  // Posted rather than sent, because the owner may delete this dialog in response and the button's
  // own message handling must finish first. The window handle lets findPrompt recognise the
  // sender.
  if (m_pOwner && m_pOwner->m_hWnd) ::PostMessage(m_pOwner->m_hWnd, m_msgCommand, WPARAM(command), LPARAM(m_hWnd));
  return TRUE;
}

// Only the colour messages return here; the others do their extra work and still go on to the
// default handling.
LRESULT NEB_CSecurityDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSTATIC:
    // the close box blends with the title band, the rest with the body
    return LRESULT(m_closeBox.m_hWnd && HWND(lParam) == m_closeBox.m_hWnd ? m_hCaptionBrush : m_hBodyBrush);
  case WM_HSCROLL:
    // Keeps the choice in a member, so the owner can read it from the prompt without asking the
    // control.
    if (m_slider.m_hWnd && HWND(lParam) == m_slider.m_hWnd) m_nChosenPosition = m_slider.GetPos();
    break;
  // Opening or closing the input panel changes the work area, so the dialog is centred again.
  case WM_SETTINGCHANGE:
    place();
    break;
  case WM_WINDOWPOSCHANGED:
    // Makes the footer follow whenever the dialog moves or changes size.
    if (m_footer.m_hWnd) m_footer.updateLayout();
    break;
  default:
    break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// Destroys the control windows before their C++ objects go: clearing m_buttons deletes the
// buttons. The GDI objects are left for releaseGdi.
void NEB_CSecurityDialog::OnDestroy() {
  if (m_footer.m_hWnd) m_footer.DestroyWindow();
  if (m_closeBox.m_hWnd) m_closeBox.DestroyWindow();
  if (m_slider.m_hWnd) m_slider.DestroyWindow();
  for (auto &b : m_buttons)
    if (b->m_hWnd) b->DestroyWindow();
  m_buttons.clear();
  CWnd::OnDestroy();
}

// Must not run while a window still uses these objects. An icon needs DestroyIcon rather than
// DeleteObject.
void NEB_CSecurityDialog::releaseGdi() {
  if (m_hIcon) DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
  deleteObject(m_hCaptionBrush);
  // Deleting a pattern brush does not delete its bitmap, so both are released, the brush first.
  deleteObject(m_hBodyBrush);
  deleteObject(m_hBodyBitmap);
  deleteObject(m_hTextFont);
  deleteObject(m_hTitleFont);
}
