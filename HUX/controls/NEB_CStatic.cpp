// NEB_CStatic: the control always holds the shortened text; the whole one is kept aside.
#include "NEB_CStatic.h"

#include "NEB_TextUnits.h"

#include <vector>

// Keeps the caller's whole text in m_fullText and gives the underlying control a version cut to
// the client width. Creation and changes of text, font or size all end in applyShortened, which
// starts again from the whole text, so a control that grows gets its lost characters back.
BEGIN_MESSAGE_MAP(NEB_CStatic, CStatic)
END_MESSAGE_MAP()

NEB_CStatic::NEB_CStatic() { m_font = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT)); }

NEB_CStatic::~NEB_CStatic() = default;

// The text cut from its end until it and "..." fit `width`; `size` receives the last measure.
CString NEB_CStatic::shortened(int width, CSize *size) {
  const bool prefixes = !m_hWnd || !(GetStyle() & SS_NOPREFIX);
  std::basic_string<TCHAR> text;
  std::vector<size_t> marks; // where each removed '&' stood in the text without them
  const std::basic_string<TCHAR> &full = m_fullText.str();
  for (size_t i = 0; i < full.size(); ++i) {
    // The character after '&' is copied without being examined, so "&&" leaves one '&' in the
    // text. A lone '&' at the end leaves a mark past the last character, which is dropped below.
    if (prefixes && full[i] == '&') {
      marks.push_back(text.size());
      if (++i >= full.size()) break;
    }
    text += full[i];
  }
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, m_font);
  auto measure = [&](const std::basic_string<TCHAR> &s) {
    SIZE sz{0, 0};
    ::GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &sz);
    return CSize(sz);
  };
  CSize extent = measure(text);
  std::basic_string<TCHAR> suffix;
  // one character is never cut
  while (extent.cx > width && tfunits::previousBoundary(text, text.size() - 1) > 0) {
    suffix = TEXT("...");
    text.erase(tfunits::previousBoundary(text, text.size() - 1));
    extent = measure(text + suffix);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  if (size) *size = extent;
  std::basic_string<TCHAR> result = text;
  size_t added = 0;
  // Each '&' put back moves the later ones by one, which `added` counts: "&Save &as" has marks 0
  // and 5, and the second goes in at 5 + 1 = 6. Marks in the part cut off are skipped.
  for (size_t mark : marks)
    if (mark < text.size()) result.insert(mark + added++, 1, TCHAR('&'));
  return CString(result + suffix);
}

CSize NEB_CStatic::getIdealSize() {
  if (m_fullText.IsEmpty()) return CSize(0, 0);
  CSize size;
  // No width exceeds INT_MAX, so nothing is cut and `size` receives the measure of the whole text.
  shortened(INT_MAX, &size);
  return size;
}

void NEB_CStatic::applyShortened() {
  RECT client{};
  GetClientRect(&client);
  // a hidden, zero-size control shows nothing
  const CString text = ::IsRectEmpty(&client) || m_fullText.IsEmpty() ? CString() : shortened(client.right, nullptr);
  // Goes straight to the base class: through this class's own WM_SETTEXT case the shortened text
  // would replace m_fullText and call this method again.
  CStatic::DefWindowProc(WM_SETTEXT, 0, LPARAM(static_cast<LPCTSTR>(text)));
}

LRESULT NEB_CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: {
    const CREATESTRUCT *cs = reinterpret_cast<const CREATESTRUCT *>(lParam);
    m_fullText = cs->lpszName ? cs->lpszName : TEXT("");
    LRESULT r = CStatic::DefWindowProc(message, wParam, lParam);
    applyShortened();
    return r;
  }
  case WM_SETTEXT:
    m_fullText = lParam ? reinterpret_cast<LPCTSTR>(lParam) : TEXT("");
    applyShortened();
    return TRUE;
  case WM_SETFONT:
    // Kept because shortened measures with it; the handle stays the sender's and is not deleted
    // here.
    m_font = wParam ? HFONT(wParam) : static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
    {
      LRESULT r = CStatic::DefWindowProc(message, wParam, lParam);
      applyShortened();
      return r;
    }
  case WM_SIZE: {
    LRESULT r = CStatic::DefWindowProc(message, wParam, lParam);
    applyShortened();
    return r;
  }
  default: break;
  }
  return CStatic::DefWindowProc(message, wParam, lParam);
}
