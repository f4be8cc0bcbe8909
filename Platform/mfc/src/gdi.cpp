// Menus and device contexts with their temporary objects, and the GDI objects.
#include "mfc_internal.h"

#include <map>
#include <memory>

// Ties menu, image list, DC and GDI handles to wrapper objects through maps private to each
// thread. Attach enters a CMenu or CImageList in a permanent map and Detach takes it out;
// CMenu::FromHandle looks there first and otherwise makes a temporary wrapper, while DCs, brushes
// and fonts get temporary ones directly. The DeleteTempMap methods null the handles before
// clearing, since the CMenu and CDC destructors would destroy what they wrap.
IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {
thread_local std::map<HMENU, CMenu *> t_menus;
thread_local std::map<HMENU, std::unique_ptr<CMenu>> t_tempMenus;
thread_local std::map<HDC, std::unique_ptr<CDC>> t_tempDCs;
thread_local std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> t_tempObjects;

template <typename T> T *tempObject(HGDIOBJ h) {
  if (!h) return nullptr;
  // Indexing inserts an empty slot for a new handle; later requests return the same object until
  // the map is cleared.
  auto &slot = t_tempObjects[h];
  if (!slot) {
    slot = std::make_unique<T>();
    slot->m_hObject = h;
  }
  return static_cast<T *>(slot.get());
}
} // namespace

CMenu::~CMenu() { DestroyMenu(); }
thread_local std::map<HIMAGELIST, CImageList *> t_imageLists;
CImageList *CImageList::FromHandlePermanent(HIMAGELIST h) {
  auto it = t_imageLists.find(h);
  return it == t_imageLists.end() ? nullptr : it->second;
}
BOOL CImageList::Attach(HIMAGELIST h) {
  m_hImageList = h;
  if (h) t_imageLists[h] = this;
  return h != nullptr;
}
HIMAGELIST CImageList::Detach() {
  HIMAGELIST h = m_hImageList;
  auto it = t_imageLists.find(h);
  // Another object may have attached the same handle since; its entry must stay.
  if (it != t_imageLists.end() && it->second == this) t_imageLists.erase(it);
  m_hImageList = nullptr;
  return h;
}
CMenu *CMenu::FromHandlePermanent(HMENU h) {
  auto it = t_menus.find(h);
  return it == t_menus.end() ? nullptr : it->second;
}
CMenu *CMenu::FromHandle(HMENU h) {
  if (!h) return nullptr;
  if (CMenu *p = FromHandlePermanent(h)) return p;
  auto &slot = t_tempMenus[h];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    slot->m_hMenu = h;
  }
  return slot.get();
}
void CMenu::DeleteTempMap() {
  for (auto &t : t_tempMenus) t.second->m_hMenu = nullptr; // temporary objects never destroy menus
  t_tempMenus.clear();
  // Temporary brushes and fonts have no cleanup method of their own and go together with the
  // menus.
  for (auto &t : t_tempObjects) t.second->m_hObject = nullptr;
  t_tempObjects.clear();
}
BOOL CMenu::Attach(HMENU h) {
  // A second menu is refused until the first is detached or destroyed.
  if (!h || m_hMenu) return FALSE;
  m_hMenu = h;
  t_menus[h] = this;
  return TRUE;
}
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) {
    auto it = t_menus.find(h);
    if (it != t_menus.end() && it->second == this) t_menus.erase(it);
  }
  m_hMenu = nullptr;
  return h;
}
BOOL CMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }
BOOL CMenu::LoadMenu(LPCTSTR name) { return Attach(::LoadMenu(AfxGetResourceHandle(), name)); }
BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaching first leaves no map entry for a dead handle value, which the system may reuse. The
  // IsMenu check covers a menu already destroyed along with its window.
  HMENU h = Detach();
  return ::IsMenu(h) ? ::DestroyMenu(h) : FALSE;
}
int CMenu::GetMenuString(UINT id, CString &s, UINT flags) const {
  // The first call only measures: "Open" gives 4, the buffer takes 5 with the terminator, and
  // ReleaseBuffer(4) drops it again.
  int n = ::GetMenuString(m_hMenu, id, nullptr, 0, flags);
  LPTSTR b = s.GetBufferSetLength(n + 1);
  int got = ::GetMenuString(m_hMenu, id, b, n + 1, flags);
  s.ReleaseBuffer(got);
  return got;
}

CDC::~CDC() {
  if (m_hDC) ::DeleteDC(Detach());
}
CDC *CDC::FromHandle(HDC h) {
  if (!h) return nullptr;
  auto &slot = t_tempDCs[h];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->m_hDC = h;
  }
  return slot.get();
}
void CDC::DeleteTempMap() {
  for (auto &t : t_tempDCs) t.second->m_hDC = nullptr;
  t_tempDCs.clear();
}
void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  // An opaque text call with no characters fills the rectangle in the background colour, so no
  // brush is needed; the old colour is put back.
  COLORREF old = ::SetBkColor(m_hDC, c);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}
CPaintDC::CPaintDC(CWnd *w) : m_hWnd(w->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  // Without this, ~CDC would run next and call DeleteDC on a DC that EndPaint has to release.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}
CClientDC::CClientDC(CWnd *w) : m_hWnd(w ? w->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
CWindowDC::CWindowDC(CWnd *w) : m_hWnd(w ? w->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

BOOL CBrush::CreatePatternBrush(CBitmap *b) { return Attach(::CreatePatternBrush(HBITMAP(b->m_hObject))); }
CBrush *CBrush::FromHandle(HBRUSH h) { return tempObject<CBrush>(h); }
CFont *CFont::FromHandle(HFONT h) { return tempObject<CFont>(h); }
BOOL CFont::CreatePointFont(int tenths, LPCTSTR face, CDC *dc) {
  LOGFONT lf{};
  HDC screen = dc ? dc->m_hDC : ::GetDC(nullptr);
  // 720 is 72 points per inch times ten: 90 tenths at 96 dpi give 12, stored as -12 because a
  // negative height means character height, not cell height.
  lf.lfHeight = -::MulDiv(tenths, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
  if (!dc) ::ReleaseDC(nullptr, screen);
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyn(lf.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirect(&lf);
}
BOOL CBitmap::CreateCompatibleBitmap(CDC *dc, int cx, int cy) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, cx, cy));
}
