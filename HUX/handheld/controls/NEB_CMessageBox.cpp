// The handheld client's message box.
#include "NEB_CMessageBox.h"

#include "CEResource.h"
#include "NEB_TextUnits.h"
#include "sipapi.h"

#include <algorithm>
#include <string>

namespace {

const TCHAR kClassName[] = TEXT("NEB_CMessageBox");
const DWORD kWindowStyle = 0x96800000; // popup, visible, clip siblings and children, border
const DWORD kRowButtonStyle = 0x50010003; // child, visible, tab stop; framed with rounded corners
const int kCaptionHeight = 18;
// The result when no button ended the box: registration or creation failed, or close() was called.
const UINT kNotShown = 3;

struct ButtonSpec {
  UINT caption;
  UINT result;
};

// The buttons of a set, in row order. A set the box does not know gets the one "Ok" button of
// MB_OK: otherwise only close could end the box.
std::vector<ButtonSpec> buttonSet(UINT style) {
  switch (style & 0xF) {
  case MB_OKCANCEL: return {{IDS_CE_OK, IDOK}, {IDS_CE_CANCEL, IDCANCEL}};
  case MB_ABORTRETRYIGNORE: return {{IDS_CE_ABORT, IDABORT}, {IDS_CE_RETRY, IDRETRY}, {IDS_CE_IGNORE, IDIGNORE}};
  case MB_YESNOCANCEL: return {{IDS_CE_YES, IDYES}, {IDS_CE_NO, IDNO}, {IDS_CE_CANCEL, IDCANCEL}};
  case MB_YESNO: return {{IDS_CE_YES, IDYES}, {IDS_CE_NO, IDNO}};
  case MB_RETRYCANCEL: return {{IDS_CE_RETRY, IDRETRY}, {IDS_CE_CANCEL, IDCANCEL}};
  default: return {{IDS_CE_OK, IDOK}};
  }
}

// The answer decides whether the box has a close button and reacts to Escape. A plain MB_OK or
// MB_YESNO box has neither.
bool hasCancel(UINT style) {
  const UINT set = style & 0xF;
  return set == MB_OKCANCEL || set == MB_YESNOCANCEL || set == MB_RETRYCANCEL;
}

// 0 means no icon: prepare then loads none and the caption text starts at the left edge.
UINT iconFor(UINT style) {
  switch (style & 0xF0) {
  case MB_ICONHAND: return IDI_CE_ERROR;
  case MB_ICONQUESTION: return IDI_CE_QUESTION;
  case MB_ICONEXCLAMATION: return IDI_CE_WARNING;
  case MB_ICONASTERISK: return IDI_CE_INFORMATION;
  default: return 0;
  }
}

// A positive height asks for a cell 13 pixels high, not for characters of that height. The caller
// owns the font.
HFONT boxFont(int weight) {
  LOGFONT lf{};
  lf.lfHeight = 13;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
  return CreateFontIndirect(&lf);
}

// The width a text needs in the DC's font, its '&' markers taken out.
int plainWidth(HDC dc, const CString &text) {
  CString ignored;
  return int(NEB_CButton::fitText(dc, text, -1, ignored).cx);
}

// Setting the handle to null lets releaseGdi run twice, as it does when doModal has finished and
// the destructor follows.
template <typename T> void deleteObject(T &object) {
  if (object) DeleteObject(object);
  object = nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(NEB_CMessageBox, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

NEB_CMessageBox::NEB_CMessageBox(CWnd *owner, LPCTSTR text, LPCTSTR caption, UINT style)
    : m_nIconId(iconFor(style)), m_hOwner(owner ? owner->GetSafeHwnd() : nullptr), m_strText(text),
      m_strCaption(caption), m_nStyle(style) {}

// The window goes first, because it may still paint with the brushes and fonts that releaseGdi
// deletes.
NEB_CMessageBox::~NEB_CMessageBox() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  releaseGdi();
}

int ShowMessageBox(CWnd *owner, LPCTSTR text, LPCTSTR caption, UINT style) {
  NEB_CMessageBox box(owner, text, caption, style);
  return box.doModal();
}

int NEB_CMessageBox::doModal() {
  // This has to precede the creation: windowRect needs the client size, and OnCreate already uses
  // the captions, fonts and icon.
  prepare();
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kClassName;
  // AfxRegisterClass also succeeds when the class is already registered, so later boxes pass here
  // too.
  if (!AfxRegisterClass(&wc)) {
    releaseGdi();
    return int(kNotShown);
  }
  // Only an owner that was enabled is disabled and later enabled again. One that something else
  // had disabled stays so.
  const bool disabledOwner = m_hOwner && ::IsWindowEnabled(m_hOwner);
  if (disabledOwner) ::EnableWindow(m_hOwner, FALSE);
  const RECT r = windowRect();
  const DWORD exStyle = (m_nStyle & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
  if (!CreateEx(exStyle, kClassName, m_strCaption, kWindowStyle, r.left, r.top, r.right - r.left, r.bottom - r.top,
                m_hOwner, nullptr)) {
    if (disabledOwner) ::EnableWindow(m_hOwner, TRUE);
    releaseGdi();
    return int(kNotShown);
  }
  m_nModalResult = int(kNotShown);
  const int result = RunModalLoop(MLF_SHOWONIDLE);
  // This must be asked while the window still exists. If the user has moved to another window
  // meanwhile, the owner does not take the activation back.
  const bool wasActive = ::GetActiveWindow() == m_hWnd;
  // The owner is enabled before the box is destroyed, since Windows cannot activate a disabled
  // window and would bring some other one forward.
  if (disabledOwner) ::EnableWindow(m_hOwner, TRUE);
  DestroyWindow();
  if (m_hOwner && wasActive) ::SetActiveWindow(m_hOwner);
  releaseGdi();
  return result;
}

// This only ends the loop; doModal then destroys the window, enables the owner and releases the
// GDI objects.
void NEB_CMessageBox::close() {
  if (m_hWnd && ::IsWindow(m_hWnd)) EndModalLoop(int(kNotShown));
}

void NEB_CMessageBox::prepare() {
  m_hCaptionBrush = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
  m_hBodyBitmap = LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_CE_BACKGROUND));
  m_hBodyBrush = m_hBodyBitmap ? CreatePatternBrush(m_hBodyBitmap) : CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  m_iconSize = SIZE{16, 16};
  if (m_nIconId)
    m_hIcon = HICON(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIconId), IMAGE_ICON, 16, 16, 0));
  m_hFont = boxFont(FW_NORMAL);
  m_hBoldFont = boxFont(FW_BOLD);
  m_bHasCancel = hasCancel(m_nStyle) ? TRUE : FALSE;

  // There is no window yet, so the texts are measured in the screen's DC, each in the font it is
  // drawn with.
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, m_hBoldFont);
  // 19 is where OnPaint starts the caption beside an icon (16 wide plus 3), 1 where it starts
  // without one; the close button takes another 16.
  int captionNeed = plainWidth(screen, m_strCaption) + (m_hIcon ? 19 : 1) + (m_bHasCancel ? 16 : 0);
  SelectObject(screen, m_hFont);
  m_text.setFont(m_hFont);
  m_text.setWidth(GetSystemMetrics(SM_CXSCREEN) - 40, screen);
  m_text.setText(m_strText, screen);
  // 18 pixels of caption band and a margin of 10 put the text at 28. The same margin on both sides
  // is the 20 added to its width below.
  m_text.setOrigin(POINT{10, 28});
  const CSize textSize = m_text.getSize();
  chooseButtons();
  int widest = 0;
  for (INT_PTR i = 0; i < m_buttonCaptions.GetSize(); ++i)
    widest = std::max(widest, plainWidth(screen, m_buttonCaptions[i]));
  SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  // All buttons share the width of the widest caption plus 4, and are at least 50 wide.
  m_nButtonWidth = std::max(widest + 4, 50);
  // The last button has no gap behind it, hence the 5 taken off: three buttons of 50 need 55 * 3 -
  // 5 = 160.
  m_nRowWidth = (m_nButtonWidth + 5) * int(m_buttonCaptions.GetSize()) - 5;
  // a long caption widens the box up to the screen's width (border included); beyond that it
  // is cut to its band
  m_nClientWidth = std::min(std::max({captionNeed, int(textSize.cx) + 20, m_nRowWidth + 10}),
                            std::max(GetSystemMetrics(SM_CXSCREEN) - 2, m_nRowWidth + 10));
  // 61 is the 28 above the text, 10 below it, 18 for the buttons and 5 under them. A text 26 high
  // gives 87, with the buttons from 64 to 82.
  m_nClientHeight = int(textSize.cy) + 61;
}

// The two arrays run in parallel: the same index gives a button's caption and its result, and
// layoutControls relies on that.
void NEB_CMessageBox::chooseButtons() {
  m_buttonCaptions.RemoveAll();
  m_buttonResults.RemoveAll();
  for (const ButtonSpec &b : buttonSet(m_nStyle)) {
    CString caption;
    caption.LoadString(b.caption);
    m_buttonCaptions.Add(caption);
    m_buttonResults.Add(b.result);
  }
}

// Centred in the part of the screen the input panel leaves, grown by the border.
RECT NEB_CMessageBox::windowRect() const {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SIPINFO sip{};
  // SipGetInfo needs the size filled in beforehand. If the call fails or the panel is down, the
  // whole screen counts as free.
  sip.cbSize = sizeof sip;
  if (SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON)) area = sip.rcVisibleDesktop;
  RECT r;
  // A client area of 160 by 87 on a free 240 by 320 screen starts at 40, 116; with the border the
  // window covers 39, 115 to 201, 204.
  r.left = area.left + (area.right - area.left - m_nClientWidth) / 2;
  r.top = area.top + (area.bottom - area.top - m_nClientHeight) / 2;
  r.right = r.left + m_nClientWidth;
  r.bottom = r.top + m_nClientHeight;
  ::InflateRect(&r, 1, 1);
  return r;
}

int NEB_CMessageBox::OnCreate(CREATESTRUCT *cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // TRUE means that initButtons has not placed the focus, so the first tab stop gets it.
  if (initButtons()) {
    if (HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE)) ::SetFocus(first);
  }
  return 0;
}

BOOL NEB_CMessageBox::initButtons() {
  layoutControls();
  if (m_nStyle & 0xF0) MessageBeep(m_nStyle & 0xF0);
  int index = 0;
  switch (m_nStyle & 0xF00) {
  case MB_DEFBUTTON2: index = 1; break;
  case MB_DEFBUTTON3: index = 2; break;
  case 0x300: index = 3; break;
  default: break;
  }
  // The style may ask for a button that the set lacks, such as MB_DEFBUTTON3 with MB_OKCANCEL:
  // index 2 in a row of 2. A fourth button exists in no set.
  if (index >= int(m_rowButtons.size())) return TRUE;
  m_rowButtons[size_t(index)]->SetFocus();
  return FALSE;
}

void NEB_CMessageBox::layoutControls() {
  // The room left of the client width for the caption: at 160 wide with an icon it is 141, and 125
  // once the close button has taken its 16.
  int captionSpace = m_nClientWidth - 1 - (m_hIcon ? int(m_iconSize.cx) + 2 : 0);
  if (m_bHasCancel) {
    // The button starts without a size, because its preferred size is asked for only after the
    // font and icons are set. Its id IDCANCEL makes a tap end the box just as the Cancel button
    // does.
    m_closeButton.Create(TEXT(""), WS_CHILD | WS_VISIBLE | NEB_BS_TRANSPARENT, RECT{0, 0, 0, 0}, this, IDCANCEL);
    m_closeButton.SendMessage(WM_SETFONT, WPARAM(m_hFont), FALSE);
    m_closeButton.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
    const CSize need = m_closeButton.getPreferredSize();
    // The gap above the button is repeated at its right: a button 14 high leaves 2 pixels on both
    // sides.
    const int right = m_nClientWidth - (kCaptionHeight - int(need.cy)) / 2;
    const int top = (kCaptionHeight - int(need.cy)) / 2;
    m_closeButton.MoveWindow(right - int(need.cx), top, int(need.cx), int(need.cy));
    captionSpace -= 16;
  }
  int left = (m_nClientWidth - m_nRowWidth) / 2;
  const int bottom = m_nClientHeight - 5;
  for (INT_PTR i = 0; i < m_buttonCaptions.GetSize(); ++i) {
    auto button = std::make_unique<NEB_CButton>();
    const RECT r{left, bottom - 18, left + m_nButtonWidth, bottom};
    // The result serves as the control's id, so OnCommand and onKeyUp can return the id without
    // looking anything up.
    button->Create(m_buttonCaptions[i], kRowButtonStyle, r, this, m_buttonResults[i]);
    button->SendMessage(WM_SETFONT, WPARAM(m_hFont), FALSE);
    // The buttons are held by pointer because MFC ties each window to the address of its object,
    // which must not move as the vector grows.
    m_rowButtons.push_back(std::move(button));
    left += m_nButtonWidth + 5;
  }
  // the caption is cut to its band as it is drawn, its '&' characters as they stand
  HDC dc = ::GetDC(m_hWnd);
  // The cut must be measured in the bold font that OnPaint draws with, or the caption would not
  // fit its band.
  HGDIOBJ old = SelectObject(dc, m_hBoldFont);
  m_strShownCaption = tfunits::cutWithEllipsis(dc, m_strCaption.str(), captionSpace, 1).c_str();
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
}

BOOL NEB_CMessageBox::OnEraseBkgnd(CDC *dc) {
  RECT client;
  GetClientRect(&client);
  RECT caption = client, body = client;
  caption.bottom = std::min(client.bottom, LONG(kCaptionHeight));
  body.top = caption.bottom;
  ::FillRect(dc->GetSafeHdc(), &caption, m_hCaptionBrush);
  ::FillRect(dc->GetSafeHdc(), &body, m_hBodyBrush);
  // TRUE tells Windows that the background is done, so it does not erase it once more.
  return TRUE;
}

void NEB_CMessageBox::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  int x = 1;
  if (m_hIcon) {
    DrawIconEx(dc, 1, 1, m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
    x = int(m_iconSize.cx) + 3;
  }
  HGDIOBJ oldFont = SelectObject(dc, m_hBoldFont);
  // The text is drawn without a background so that the caption band stays visible behind it.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  ExtTextOut(dc, x, 2, 0, nullptr, m_strShownCaption, UINT(m_strShownCaption.GetLength()), nullptr);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  m_text.draw(dc, &ps.rcPaint);
  ::EndPaint(m_hWnd, &ps);
}

// Taps on the box's own surface are consumed.
void NEB_CMessageBox::OnLButtonDown(UINT, CPoint) {}

void NEB_CMessageBox::OnDestroy() {
  CWnd::OnDestroy();
  if (m_closeButton.m_hWnd) m_closeButton.DestroyWindow();
  for (auto &button : m_rowButtons)
    if (button->m_hWnd) button->DestroyWindow();
  // The objects are freed only after their windows have been destroyed.
  m_rowButtons.clear();
}

BOOL NEB_CMessageBox::OnCommand(WPARAM wParam, LPARAM) {
  EndModalLoop(int(LOWORD(wParam)));
  return TRUE;
}

void NEB_CMessageBox::onKeyUp(WPARAM key) {
  // Escape counts only where the set has a Cancel button; otherwise the user has to pick an
  // answer.
  if (key == VK_ESCAPE && m_bHasCancel) {
    EndModalLoop(IDCANCEL);
  } else if (key == VK_RETURN) {
    HWND focus = ::GetFocus();
    // Return chooses the focused button, whose id is the result. Focus outside the box's own
    // children is ignored.
    if (focus && ::GetParent(focus) == m_hWnd) EndModalLoop(::GetDlgCtrlID(focus));
  }
}

// Keys reach the focus window, one of the buttons: the box looks at them on their way.
BOOL NEB_CMessageBox::PreTranslateMessage(MSG *msg) {
  // Keys sent to the box itself are left out here, since DefWindowProc passes those to onKeyUp;
  // each key is looked at once. The message still travels on to the button.
  if (msg->message == WM_KEYUP && msg->hwnd != m_hWnd && ::GetParent(msg->hwnd) == m_hWnd) onKeyUp(msg->wParam);
  return CWnd::PreTranslateMessage(msg);
}

LRESULT NEB_CMessageBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CTLCOLORDLG:
    // the close button blends with the caption band, the row buttons with the body
    return LRESULT(HWND(lParam) == m_closeButton.m_hWnd && m_closeButton.m_hWnd ? m_hCaptionBrush : m_hBodyBrush);
  // The free part of the screen may have changed, for instance through the input panel, so the box
  // is centred anew. Its size stays as prepare computed it.
  case WM_SETTINGCHANGE: {
    const RECT r = windowRect();
    MoveWindow(&r, TRUE);
    break;
  }
  case WM_KEYUP:
    onKeyUp(wParam);
    break;
  default:
    break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

void NEB_CMessageBox::releaseGdi() {
  // Icons are freed with DestroyIcon, not with DeleteObject like the brushes, bitmap and fonts.
  if (m_hIcon) DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
  deleteObject(m_hCaptionBrush);
  deleteObject(m_hBodyBrush);
  deleteObject(m_hBodyBitmap);
  deleteObject(m_hFont);
  deleteObject(m_hBoldFont);
}
