// NEB_CTheme: the theme library's functions bound by name when the library loads.
#include "NEB_CTheme.h"

#include <string>

namespace {
// A null library or a missing export leaves the slot null, so each slot must be tested before it
// is called. With a null library the name is never read, and unbind() uses that to clear slots.
template <class F> void bindOne(HMODULE library, F &slot, const char *name) {
  // through a plain function pointer: each entry point has its own signature
  slot = library ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name))) : nullptr;
}
} // namespace

NEB_CTheme::NEB_CTheme() { bind(); }

// The order matters: the close function lives in the library, and unbind() both clears its pointer
// and frees the library. Unbinding first would leave an open theme handle with no way to close it.
NEB_CTheme::~NEB_CTheme() {
  closeThemeData();
  unbind();
}

void NEB_CTheme::bind() {
  m_hLibrary = LoadLibrary(TEXT("uxtheme.dll"));
  bindOne(m_hLibrary, m_pIsThemeActive, "IsThemeActive");
  bindOne(m_hLibrary, m_pIsAppThemed, "IsAppThemed");
  bindOne(m_hLibrary, m_pGetThemeAppProperties, "GetThemeAppProperties");
  bindOne(m_hLibrary, m_pOpenThemeData, "OpenThemeData");
  bindOne(m_hLibrary, m_pCloseThemeData, "CloseThemeData");
  bindOne(m_hLibrary, m_pIsThemePartDefined, "IsThemePartDefined");
  bindOne(m_hLibrary, m_pGetThemePartSize, "GetThemePartSize");
  bindOne(m_hLibrary, m_pIsThemeBackgroundPartiallyTransparent, "IsThemeBackgroundPartiallyTransparent");
  bindOne(m_hLibrary, m_pDrawThemeParentBackground, "DrawThemeParentBackground");
  bindOne(m_hLibrary, m_pDrawThemeBackground, "DrawThemeBackground");
  bindOne(m_hLibrary, m_pGetThemeBackgroundContentRect, "GetThemeBackgroundContentRect");
  bindOne(m_hLibrary, m_pDrawThemeEdge, "DrawThemeEdge");
  bindOne(m_hLibrary, m_pDrawThemeText, "DrawThemeText");
  bindOne(m_hLibrary, m_pGetThemeTextExtent, "GetThemeTextExtent");
}

// Once the library is freed its function pointers would dangle, so every slot bound in bind() has
// to be cleared here too; a newly added slot needs a line in both.
void NEB_CTheme::unbind() {
  if (m_hLibrary) FreeLibrary(m_hLibrary);
  m_hLibrary = nullptr;
  bindOne(nullptr, m_pIsThemeActive, "");
  bindOne(nullptr, m_pIsAppThemed, "");
  bindOne(nullptr, m_pGetThemeAppProperties, "");
  bindOne(nullptr, m_pOpenThemeData, "");
  bindOne(nullptr, m_pCloseThemeData, "");
  bindOne(nullptr, m_pIsThemePartDefined, "");
  bindOne(nullptr, m_pGetThemePartSize, "");
  bindOne(nullptr, m_pIsThemeBackgroundPartiallyTransparent, "");
  bindOne(nullptr, m_pDrawThemeParentBackground, "");
  bindOne(nullptr, m_pDrawThemeBackground, "");
  bindOne(nullptr, m_pGetThemeBackgroundContentRect, "");
  bindOne(nullptr, m_pDrawThemeEdge, "");
  bindOne(nullptr, m_pDrawThemeText, "");
  bindOne(nullptr, m_pGetThemeTextExtent, "");
}

// The window and class list are stored before theming is checked, so a later refresh() can open
// the theme even if this call returns 0. A null class list is kept as empty text.
int NEB_CTheme::openThemeData(HWND window, LPCTSTR classList) {
  if (!m_hLibrary || m_hTheme) return 0;
  m_hWnd = window;
  m_strClassList = classList ? classList : TEXT("");
  return refresh();
}

// Can be called repeatedly, since the handle is nulled. The window and class list stay, because
// refresh() closes through here and then reopens with them.
void NEB_CTheme::closeThemeData() {
  if (m_hTheme && m_pCloseThemeData) m_pCloseThemeData(m_hTheme);
  m_hTheme = nullptr;
}

// Tells whether a theme handle is held now; the system itself is asked only in refresh().
int NEB_CTheme::isThemeActive() const { return m_hLibrary && m_hTheme ? 1 : 0; }

int NEB_CTheme::refresh() {
  closeThemeData();
  if (!m_hLibrary || !m_pIsThemeActive || !m_pIsAppThemed || !m_pIsThemeActive() || !m_pIsAppThemed()) return 0;
  if (m_pOpenThemeData) {
#ifdef UNICODE
    std::u16string wide = m_strClassList.str();
#else
    std::u16string wide = win32::toUtf16(m_strClassList.str());
#endif
    m_hTheme = m_pOpenThemeData(m_hWnd, reinterpret_cast<const WCHAR *>(wide.c_str()));
  }
  // Reached even if no handle was obtained, so 1 does not promise that drawing will work;
  // isThemeActive() tells that.
  return 1;
}

// Like the two wrappers below, it gives 1 for exactly S_OK and 0 for any other result. Without a
// handle or entry point it returns before touching the output.
int NEB_CTheme::getThemePartSize(HDC dc, int part, int state, const RECT *rect, int sizeKind, SIZE *size) {
  if (!m_hTheme || !m_pGetThemePartSize) return 0;
  return m_pGetThemePartSize(m_hTheme, dc, part, state, rect, sizeKind, size) == S_OK ? 1 : 0;
}

int NEB_CTheme::getThemeBackgroundContentRect(HDC dc, int part, int state, const RECT *bounds, RECT *content) {
  if (!m_hTheme || !m_pGetThemeBackgroundContentRect) return 0;
  return m_pGetThemeBackgroundContentRect(m_hTheme, dc, part, state, bounds, content) == S_OK ? 1 : 0;
}

int NEB_CTheme::drawThemeBackground(HDC dc, int part, int state, const RECT *rect, const RECT *clip) {
  if (!m_hTheme || !m_pDrawThemeBackground) return 0;
  return m_pDrawThemeBackground(m_hTheme, dc, part, state, rect, clip) == S_OK ? 1 : 0;
}
