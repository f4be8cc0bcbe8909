/*
 * Relays pen events from an ink collector to the parent window. connect registers this object as
 * the collector's event sink, after which the collector calls the Stroke and Cursor methods, and
 * these send the parent synchronous messages while the window exists. m_bStroking pairs the
 * notices: a begin is sent once until the matching end, and the pen leaving range counts as an
 * end.
 */
#include "CInkInputWnd.h"

BEGIN_MESSAGE_MAP(CInkInputWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CInkInputWnd::CInkInputWnd() {
  m_msgBeginStroke = ::RegisterWindowMessage(TEXT("WM_BEGINSTROKE"));
  m_msgEndStroke = ::RegisterWindowMessage(TEXT("WM_ENDSTROKE"));
}

CInkInputWnd::~CInkInputWnd() {
  disconnect();
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CInkInputWnd::create(CWnd *parent, UINT id) {
  return CreateEx(0, AfxRegisterWndClass(0), TEXT(""), WS_CHILD, CRect(0, 0, 0, 0), parent, id);
}

bool CInkInputWnd::connect(IInkCollector *collector) {
  disconnect();
  if (!collector || FAILED(collector->Advise(this, &m_dwCookie))) return false;
  // The reference is taken only once Advise has succeeded, so a set m_pCollector means there is a
  // cookie to give back.
  m_pCollector = collector;
  m_pCollector->AddRef();
  return true;
}

void CInkInputWnd::disconnect() {
  if (!m_pCollector) return;
  m_pCollector->Unadvise(m_dwCookie);
  m_pCollector->Release();
  m_pCollector = nullptr;
  m_dwCookie = 0;
}

STDMETHODIMP CInkInputWnd::QueryInterface(REFIID riid, void **object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IInkCollectorEvents) {
    *object = static_cast<IInkCollectorEvents *>(this);
    // No AddRef, because AddRef and Release count nothing here.
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CInkInputWnd::Stroke() {
  if (m_hWnd)
    ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), LPARAM(m_hWnd));
  return S_OK;
}

STDMETHODIMP CInkInputWnd::CursorButtonDown() {
  if (!m_bStroking && m_hWnd) {
    m_bStroking = true;
    ::SendMessage(::GetParent(m_hWnd), m_msgBeginStroke, 0, LPARAM(m_hWnd));
  }
  return S_OK;
}

STDMETHODIMP CInkInputWnd::CursorButtonUp() {
  if (m_bStroking && m_hWnd) {
    m_bStroking = false;
    ::SendMessage(::GetParent(m_hWnd), m_msgEndStroke, 0, LPARAM(m_hWnd));
  }
  return S_OK;
}

STDMETHODIMP CInkInputWnd::CursorOutOfRange() { return CursorButtonUp(); }

void CInkInputWnd::OnPaint() {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  HBRUSH grey = ::CreateSolidBrush(RGB(223, 223, 223));
  ::FillRect(dc, &paint.rcPaint, grey);
  ::DeleteObject(grey);
  ::EndPaint(m_hWnd, &paint);
}
