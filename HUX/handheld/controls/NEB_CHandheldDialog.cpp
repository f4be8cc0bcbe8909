// The handheld dialog base.
#include "NEB_CHandheldDialog.h"

#include "CEShellCalls.h"
#include "win32_error.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const DWORD kDefaultStyle = 0x96000204;  // popup, visible, clip siblings and children, foreground, 3-D
const DWORD kAddedStyle = 0x10000800;    // visible, centred
// With this bit set, a template must carry font data after its caption. createTemplate writes
// none, so it masks the bit out of the style.
const DWORD kSetFont = 0x40;

// A zero-terminated wide string, or the single 0 word that stands for none.
void putString(std::vector<BYTE> &out, LPCWSTR text) {
  const WCHAR none = 0;
  // The count includes the terminator: "ab" takes 3 units, a null pointer 1.
  const size_t units = text ? std::char_traits<WCHAR>::length(text) + 1 : 1;
  const BYTE *bytes = reinterpret_cast<const BYTE *>(text ? text : &none);
  out.insert(out.end(), bytes, bytes + units * sizeof(WCHAR));
}

// The low byte goes first. The two bytes must already exist in the vector, as nothing here makes
// it grow.
void put16(std::vector<BYTE> &out, size_t at, WORD v) {
  out[at] = BYTE(v & 0xFF);
  out[at + 1] = BYTE(v >> 8);
}

void put32(std::vector<BYTE> &out, size_t at, DWORD v) {
  put16(out, at, WORD(v & 0xFFFF));
  put16(out, at + 2, WORD(v >> 16));
}

} // namespace

BEGIN_MESSAGE_MAP(NEB_CHandheldDialog, CDialog)
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

NEB_CHandheldDialog::~NEB_CHandheldDialog() { freeTemplate(); }

// The pointer and size are reset, so repeated calls do no harm: createTemplate,
// useResourceTemplate and the destructor can each call this whatever ran before.
void NEB_CHandheldDialog::freeTemplate() {
  if (m_pTemplate) LocalFree(m_pTemplate);
  m_pTemplate = nullptr;
  m_templateSize = 0;
}

BOOL NEB_CHandheldDialog::createTemplate(DWORD exStyle, LPCWSTR className, LPCWSTR caption, DWORD style, int width,
                                         int height, CWnd *parent) {
  freeTemplate();
  // These are the 18 bytes of the DLGTEMPLATE header and an empty menu word. The item count and
  // the position stay 0, so the template holds no controls; the class name and caption are
  // appended behind it.
  std::vector<BYTE> bytes(20, 0);
  const DWORD units = DWORD(GetDialogBaseUnits());
  const short baseX = short(LOWORD(units)), baseY = short(HIWORD(units));
  put32(bytes, 0, ((style ? style : kDefaultStyle) & ~kSetFont) | kAddedStyle);
  put32(bytes, 4, exStyle);
  // Pixels become dialog units, a quarter of the base width across and an eighth of the base
  // height down: with a base width of 8, 240 pixels give 120 units. The product is held in 16
  // bits, which limits the width to 8191 and the height to 4095.
  put16(bytes, 14, WORD(baseX ? short(short(width * 4) / baseX) : 0));
  put16(bytes, 16, WORD(baseY ? short(short(height * 8) / baseY) : 0));
  putString(bytes, className);
  putString(bytes, caption);
  m_pTemplate = static_cast<BYTE *>(LocalAlloc(LPTR, bytes.size()));
  if (!m_pTemplate) return FALSE;
  // The template needs memory of its own because the dialog keeps a pointer to it until the modal
  // run, long after the vector is gone.
  std::memcpy(m_pTemplate, bytes.data(), bytes.size());
  m_templateSize = bytes.size();
  if (!InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(m_pTemplate), parent)) {
    freeTemplate();
    return FALSE;
  }
  m_clientWidth = width;
  m_clientHeight = height;
  return TRUE;
}

INT_PTR NEB_CHandheldDialog::DoModal() {
  SIPINFO sip;
  // This is read before the dialog opens, since OnInitDialog may raise the panel. OnDestroy forces
  // the panel down only if it was down here.
  m_bSipWasUp = ceshell::sipIsUp(sip) ? TRUE : FALSE;
  const INT_PTR result = CDialog::DoModal();
  CWnd *frame = AfxGetMainWnd();
  ceshell::sipPreference(frame ? frame->GetSafeHwnd() : nullptr, SIP_UNCHANGED);
  return result;
}

void NEB_CHandheldDialog::useResourceTemplate(UINT templateId, CWnd *parent) {
  freeTemplate();
  m_lpszTemplateName = MAKEINTRESOURCE(templateId);
  m_pParentWnd = parent;
  // A size of 0 by 0 means "not known yet": OnInitDialog then measures the window, and until that
  // is done DefWindowProc leaves WM_SIZE to the base class.
  m_clientWidth = m_clientHeight = 0;
}

BOOL NEB_CHandheldDialog::OnInitDialog() {
  // The measuring has to come before initDialog, which makes the window full-screen; afterwards
  // the template's own size would be lost.
  if (m_clientWidth == 0 && m_clientHeight == 0) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_clientWidth = client.right;
    m_clientHeight = client.bottom;
  }
  ::SetForegroundWindow(m_hWnd);
  ceshell::initDialog(m_hWnd, SHIDIF_SIZEDLGFULLSCREEN);
  ceshell::sipPreference(m_hWnd, m_bShowSip ? SIP_UP : SIP_UNCHANGED);
  // the shell's sizing placed the dialog before the panel came up: it goes above the panel now
  if (m_bShowSip) placeInVisibleArea();
  ::ReleaseCapture();
  return TRUE;
}

void NEB_CHandheldDialog::OnDestroy() {
  if (!m_bSipWasUp) ceshell::sipPreference(m_hWnd, SIP_FORCEDOWN);
  CDialog::OnDestroy();
}

// Taps on the dialog's own surface are consumed.
void NEB_CHandheldDialog::OnLButtonDown(UINT, CPoint) {}

void NEB_CHandheldDialog::DoDataExchange(CDataExchange *) {}

// The client size is first grown by the borders, then centred. Without borders, 200 by 100 on a
// free 240 by 320 screen lands at left 20, top 110.
RECT NEB_CHandheldDialog::placementRect() {
  RECT window{0, 0, m_clientWidth, m_clientHeight};
  ::AdjustWindowRectEx(&window, GetStyle(), FALSE, GetExStyle() & ~DWORD(WS_EX_CLIENTEDGE));
  const int width = window.right - window.left, height = window.bottom - window.top;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SIPINFO sip;
  if (ceshell::sipIsUp(sip)) area = sip.rcVisibleDesktop;
  RECT place;
  place.left = area.left + (area.right - area.left - width) / 2;
  place.top = area.top + (area.bottom - area.top - height) / 2;
  place.right = place.left + width;
  place.bottom = place.top + height;
  return place;
}

LRESULT NEB_CHandheldDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // a dialog of the resources takes its size from its template until it is initialised
  if (message != WM_SIZE || m_bInSize || (m_clientWidth == 0 && m_clientHeight == 0))
    return CDialog::DefWindowProc(message, wParam, lParam);
  // whatever size the shell or anyone gave, the dialog goes back to its own, centred
  placeInVisibleArea();
  return 0;
}

void NEB_CHandheldDialog::placeInVisibleArea() {
  const RECT place = placementRect();
  // MoveWindow sends WM_SIZE before it returns. The flag lets DefWindowProc hand that message to
  // the base class instead of placing the dialog again without end.
  m_bInSize = TRUE;
  MoveWindow(&place, TRUE);
  m_bInSize = FALSE;
}
