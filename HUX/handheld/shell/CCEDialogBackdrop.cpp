// The start-up backdrop window.
#include "CCEDialogBackdrop.h"

#include "CEBrandLibrary.h"
#include "CEShellCalls.h"

namespace {
// Shows the brand's splash picture as a topmost, borderless window. create loads the bitmap,
// measures it, makes a brush of it and only then creates the window, which erases itself with that
// brush. Any failure after loading goes through fail, which returns the object to its empty state.
// Destroying the window frees the picture, so a further create loads it again.
const DWORD kClearedStyles = 0x2F3FFFFF; // popup, child, visible, border and dialog frame go
const DWORD kShownPopup = WS_POPUP | WS_VISIBLE;
} // namespace

BEGIN_MESSAGE_MAP(CCEDialogBackdrop, CWnd)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCEDialogBackdrop::CCEDialogBackdrop(CSchemeDLL *brand) : m_pBrand(brand ? brand : &CEBrandLibrary()) {}

BOOL CCEDialogBackdrop::create(DWORD exStyle, DWORD style) {
  exStyle |= WS_EX_TOPMOST;
  // The caller's other bits survive: WS_CHILD | WS_CLIPCHILDREN becomes WS_POPUP | WS_VISIBLE |
  // WS_CLIPCHILDREN.
  style = (style & kClearedStyles) | kShownPopup;
  // Returns directly, since nothing has been made yet that fail would have to release.
  if (!m_pBrand->loadSplashScreen(m_bmpSplash)) return FALSE;
  if (!m_bmpSplash.GetObject(sizeof m_bitmapInfo, &m_bitmapInfo)) return fail();
  if (!m_brBackground.CreatePatternBrush(&m_bmpSplash)) return fail();
  LPCTSTR windowClass = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
  // Created with no size; the real place is worked out and set after the shell setup.
  if (!CreateEx(exStyle, windowClass, TEXT(""), style, 0, 0, 0, 0, nullptr, nullptr)) return fail();
  ceshell::windowSetup(m_hWnd);
  const RECT place = placement();
  MoveWindow(&place, TRUE);
  UpdateWindow();
  return TRUE;
}

BOOL CCEDialogBackdrop::fail() {
  m_bitmapInfo = BITMAP{};
  m_brBackground.DeleteObject();
  m_bmpSplash.DeleteObject();
  return FALSE;
}

// Centred in the visible area; a picture larger than the area overhangs it equally.
RECT CCEDialogBackdrop::placement() const {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SIPINFO sip;
  // With the input panel up, the area it leaves visible replaces the full screen.
  if (ceshell::sipIsUp(sip)) area = sip.rcVisibleDesktop;
  RECT place;
  // A picture 300 wide in an area of 240 starts at -30 and ends at 270, 30 over on each side.
  place.left = area.left + (area.right - area.left - m_bitmapInfo.bmWidth) / 2;
  place.top = area.top + (area.bottom - area.top - m_bitmapInfo.bmHeight) / 2;
  place.right = place.left + m_bitmapInfo.bmWidth;
  place.bottom = place.top + m_bitmapInfo.bmHeight;
  return place;
}

void CCEDialogBackdrop::close() {
  // Makes a call before create, or a second close, harmless.
  if (!m_hWnd) return;
  ShowWindow(SW_HIDE);
  DestroyWindow();
}

// The shell's caption OK button has no place on a splash picture.
BOOL CCEDialogBackdrop::PreCreateWindow(CREATESTRUCT &cs) {
  cs.dwExStyle &= ~DWORD(WS_EX_CAPTIONOKBTN);
  return CWnd::PreCreateWindow(cs);
}

BOOL CCEDialogBackdrop::OnEraseBkgnd(CDC *dc) {
  RECT client;
  GetClientRect(&client);
  ::FillRect(dc->GetSafeHdc(), &client, m_brBackground);
  return TRUE;
}

void CCEDialogBackdrop::OnDestroy() {
  CWnd::OnDestroy();
  // The brush goes before the bitmap it was made from, as in fail.
  m_brBackground.DeleteObject();
  m_bmpSplash.DeleteObject();
}
