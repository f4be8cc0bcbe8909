// The drawing frame: menu bar, pen toolbar, colour bar and canvas; posts to its owner.
#include "NEB_CDrawFrame.h"

#include "NEBCmdBar32.h"
#include "NEB_DrawCtrlTypes.h"

#include <vector>

// Builds a window of three command bars above a drawing canvas and keeps the pen choice as four
// indices: colour, width, style and line end. A bar command changes one index, then applyChoices()
// checks the matching buttons and hands the resulting pen to the canvas. In the other direction,
// canvas notifications refresh the send button, and a restored page sets the indices from its own
// pen. The owner hears of close, send and content changes through posted registered messages
// without payload. Create() must have built the canvas before layout() has any effect, and
// OnDestroy() releases the bars before their images and menu.
IMPLEMENT_DYNCREATE(NEB_CDrawFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(NEB_CDrawFrame, CFrameWnd)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_COMMAND(NEB_CDrawFrame::ID_CLEAR, &NEB_CDrawFrame::OnClear)
ON_COMMAND(NEB_CDrawFrame::ID_SEND, &NEB_CDrawFrame::OnSend)
ON_COMMAND(NEB_CDrawFrame::ID_CLOSE, &NEB_CDrawFrame::OnCloseCommand)
ON_COMMAND(NEB_CDrawFrame::ID_UNDO, &NEB_CDrawFrame::OnUndo)
ON_COMMAND(NEB_CDrawFrame::ID_REDO, &NEB_CDrawFrame::OnRedo)
ON_COMMAND(NEB_CDrawFrame::ID_COPY, &NEB_CDrawFrame::OnCopy)
ON_COMMAND_RANGE(NEB_CDrawFrame::ID_COLOR_FIRST, NEB_CDrawFrame::ID_COLOR_FIRST + 15, &NEB_CDrawFrame::OnColor)
ON_COMMAND_RANGE(NEB_CDrawFrame::ID_WIDTH_FIRST, NEB_CDrawFrame::ID_WIDTH_FIRST + 99, &NEB_CDrawFrame::OnWidth)
ON_COMMAND_RANGE(NEB_CDrawFrame::ID_STYLE_FIRST, NEB_CDrawFrame::ID_STYLE_FIRST + 2, &NEB_CDrawFrame::OnStyle)
ON_COMMAND_RANGE(NEB_CDrawFrame::ID_END_FIRST, NEB_CDrawFrame::ID_END_FIRST + 1, &NEB_CDrawFrame::OnEnd)
ON_UPDATE_COMMAND_UI(NEB_CDrawFrame::ID_CLEAR, &NEB_CDrawFrame::OnUpdateClear)
ON_UPDATE_COMMAND_UI(NEB_CDrawFrame::ID_UNDO, &NEB_CDrawFrame::OnUpdateUndo)
ON_UPDATE_COMMAND_UI(NEB_CDrawFrame::ID_REDO, &NEB_CDrawFrame::OnUpdateRedo)
ON_UPDATE_COMMAND_UI(NEB_CDrawFrame::ID_COPY, &NEB_CDrawFrame::OnUpdateCopy)
ON_NOTIFY(DCN_PAGEEMPTY, NEB_CDrawFrame::ID_CANVAS, &NEB_CDrawFrame::OnCanvasContent)
ON_NOTIFY(DCN_PAGENOTEMPTY, NEB_CDrawFrame::ID_CANVAS, &NEB_CDrawFrame::OnCanvasContent)
ON_NOTIFY(DCN_CONTENTRESTORED, NEB_CDrawFrame::ID_CANVAS, &NEB_CDrawFrame::OnCanvasRestored)
END_MESSAGE_MAP()

namespace {
constexpr int kPenImage = 16, kColorImage = 10;

// A bitmap of the image size filled with the mask colour, drawn into by `draw`.
template <class Draw> void addImage(CImageList &list, int size, COLORREF mask, Draw draw) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // The bitmap is made from the screen DC because a fresh memory DC holds a monochrome bitmap, and
  // one compatible with it would lose the colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  RECT all{0, 0, size, size};
  HBRUSH back = ::CreateSolidBrush(mask);
  ::FillRect(dc, &all, back);
  ::DeleteObject(back);
  // Whatever the callback leaves in the mask colour, or paints in it, becomes transparent in the
  // list.
  draw(dc);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // The bitmap must be out of the DC before the list reads it. The list keeps its own copy, so the
  // bitmap is deleted afterwards.
  ImageList_AddMasked(list, bitmap, mask);
  ::DeleteObject(bitmap);
}

void fill(HDC dc, const RECT &r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

int insertButton(NEB_CCmdBar &bar, int command, int image, LPCTSTR text = nullptr, bool enabled = true) {
  C32BUTTONINFO info{};
  info.mask = C32BIF_COMMAND | C32BIF_IMAGE | C32BIF_ENABLED;
  info.command = command;
  info.image = image;
  info.enabled = enabled ? 1 : 0;
  // The info structure takes a writable buffer, so the text goes through a local copy that lives
  // until the insert call has returned.
  CString copy = text != nullptr ? text : TEXT("");
  if (text != nullptr) {
    info.mask |= C32BIF_TEXT;
    info.text = copy.GetBuffer();
  }
  int index = bar.insertButton(-1, &info);
  if (text != nullptr)
    copy.ReleaseBuffer();
  return index;
}

void insertSeparator(NEB_CCmdBar &bar) {
  C32BUTTONINFO info{};
  info.mask = C32BIF_SEPARATOR;
  info.separator = 1;
  bar.insertButton(-1, &info);
}
} // namespace

NEB_CDrawFrame::NEB_CDrawFrame() {
  // Registering the same string yields the same message number throughout the session, so an owner
  // recognises these messages by registering the same three names.
  m_uCloseMessage = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_CLOSE"));
  m_uSendMessage = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_SEND"));
  m_uContentMessage = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_CONTENT"));
  std::vector<COLORREF> palette;
  NEB_CDrawCtrl::getPalette(palette);
  // All 16 entries are filled even from a shorter palette: with 12 colours, entries 12 to 15
  // become white.
  for (size_t i = 0; i < 16; ++i)
    m_colors[i] = i < palette.size() ? palette[i] : RGB(255, 255, 255);
  OSVERSIONINFO version{};
  version.dwOSVersionInfoSize = sizeof version;
  // If the version query fails, the flag stays false and the full set of pen buttons is offered.
  m_bOldPlatform = ::GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

NEB_CDrawFrame::~NEB_CDrawFrame() {
  // Destroying the window here lets OnDestroy() run while the bars, image lists and menu are still
  // alive as members.
  if (m_hWnd != nullptr)
    DestroyWindow();
}

BOOL NEB_CDrawFrame::PreCreateWindow(CREATESTRUCT &cs) {
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  // This class has no background brush, so OnEraseBkgnd() has to paint the client area.
  cs.lpszClass = AfxRegisterWndClass(0);
  return TRUE;
}

// Caption, icons, menu id and send image are read during this call, so they must be set
// beforehand. FALSE means that no window remains.
BOOL NEB_CDrawFrame::Create(const RECT &rect, CWnd *owner) {
  m_pOwner = owner;
  if (!CFrameWnd::Create(nullptr, m_strCaption, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, rect, owner))
    return FALSE;
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hBigIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
  m_menu.LoadMenu(m_nMenuId);
  NEB_CCmdBar::registerClass();
  m_menuBar.Create(WS_CHILD | WS_VISIBLE | C32S_MENUBAR, CRect(0, 0, 0, 0), this, ID_MENU_BAR, &m_menu);
  m_penBar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, ID_PEN_BAR);
  m_colorBar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, ID_COLOR_BAR);
  if (!m_canvas.Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_BORDER | DCS_FOCUSONCLICK | DCS_CONFINEPOINTER,
                       CRect(0, 0, 0, 0), this, ID_CANVAS, FALSE)) {
    // Destroying the frame also runs OnDestroy(), which takes down the bars already created.
    DestroyWindow();
    return FALSE;
  }
  // The buttons go in before layout(), which takes each bar's height from getBarSize().
  fillPenBar();
  fillColorBar();
  layout();
  m_nColor = 0;
  // An index into kWidths, not a width in pixels.
  m_nWidth = 2;
  m_nStyle = 0;
  m_nEnd = 0;
  applyChoices();
  return TRUE;
}

// The order of the images fixes the numbers used by the buttons below: 0 send, 1 to 5 widths, 6 to
// 8 styles, 9 and 10 line ends. An image added or left out in between shifts all that follow.
void NEB_CDrawFrame::fillPenBar() {
  const COLORREF mask = ::GetSysColor(COLOR_BTNFACE);
  m_penImages.Create(kPenImage, kPenImage, ILC_COLOR32 | ILC_MASK, 11, 1);
  // ImageList_GetIcon creates a new icon, which this method must destroy once the list has copied
  // it.
  HICON sendIcon = m_pSendImages != nullptr && m_pSendImages->GetSafeHandle() != nullptr && m_nSendImage >= 0
                       ? ImageList_GetIcon(*m_pSendImages, m_nSendImage, 0)
                       : nullptr;
  if (sendIcon != nullptr) {
    m_penImages.Add(sendIcon);
    ::DestroyIcon(sendIcon);
  } else {
    // A blank image still takes place 0, so the width images start at 1 with or without an icon.
    addImage(m_penImages, kPenImage, mask, [](HDC) {});
  }
  for (int width : kWidths)
    addImage(m_penImages, kPenImage, mask, [width](HDC dc) {
      // Centres the bar vertically: a width of 4 gives top 6 and fills rows 6 to 9, as the bottom
      // edge is exclusive.
      const int top = (kPenImage - width) / 2;
      fill(dc, RECT{0, top, kPenImage, top + width}, RGB(0, 0, 0));
    });
  if (!m_bOldPlatform) {
    static const DWORD styles[] = {PS_SOLID, PS_DASH, PS_DOT};
    for (DWORD style : styles)
      addImage(m_penImages, kPenImage, mask, [style](HDC dc) {
        LOGBRUSH brush{BS_SOLID, RGB(0, 0, 0), 0};
        // The pen is geometric because a cosmetic one can be neither 2 wide nor given an end cap.
        HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_SQUARE, 2, &brush, 0, nullptr);
        HGDIOBJ old = ::SelectObject(dc, pen);
        ::MoveToEx(dc, 0, kPenImage / 2, nullptr);
        ::LineTo(dc, kPenImage, kPenImage / 2);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
      });
    addImage(m_penImages, kPenImage, mask, [](HDC dc) {
      HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
      // Without an outline pen the ellipse comes out one pixel smaller, hence the extra 1: the
      // disc is 7 pixels across, like the square of the next image.
      HGDIOBJ oldBrush = ::SelectObject(dc, black), oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
      ::Ellipse(dc, 4, 4, 4 + 7 + 1, 4 + 7 + 1);
      ::SelectObject(dc, oldBrush);
      ::SelectObject(dc, oldPen);
      ::DeleteObject(black);
    });
    addImage(m_penImages, kPenImage, mask, [](HDC dc) { fill(dc, RECT{4, 4, 11, 11}, RGB(0, 0, 0)); });
  }
  m_penBar.setImageList(&m_penImages);
  // Starts disabled; refreshSendButton() enables it once there is something to send.
  insertButton(m_penBar, ID_SEND, 0, m_strSendText, false);
  insertSeparator(m_penBar);
  for (int i = 0; i < 5; ++i)
    insertButton(m_penBar, ID_WIDTH_FIRST + i, 1 + i);
  // Here the list ends at image 5, so the style and line end buttons, which need images 6 to 10,
  // are not inserted.
  if (m_bOldPlatform)
    return;
  insertSeparator(m_penBar);
  for (int i = 0; i < 3; ++i)
    insertButton(m_penBar, ID_STYLE_FIRST + i, 6 + i);
  insertSeparator(m_penBar);
  for (int i = 0; i < 2; ++i)
    insertButton(m_penBar, ID_END_FIRST + i, 9 + i);
}

void NEB_CDrawFrame::fillColorBar() {
  const COLORREF mask = ::GetSysColor(COLOR_BTNFACE);
  m_colorImages.Create(kColorImage, kColorImage, ILC_COLOR32 | ILC_MASK, 16, 1);
  for (COLORREF colour : m_colors)
    addImage(m_colorImages, kColorImage, mask, [colour](HDC dc) {
      // The colour covers the inner 8 by 8 pixels and leaves a black frame one pixel wide.
      fill(dc, RECT{0, 0, kColorImage, kColorImage}, RGB(0, 0, 0));
      fill(dc, RECT{1, 1, kColorImage - 1, kColorImage - 1}, colour);
    });
  m_colorBar.setImageList(&m_colorImages);
  for (int i = 0; i < 16; ++i)
    insertButton(m_colorBar, ID_COLOR_FIRST + i, i);
}

void NEB_CDrawFrame::layout() {
  // WM_SIZE can arrive while the frame is still being created. The canvas is created last, so its
  // handle shows that the bars have been through creation too.
  if (m_canvas.GetSafeHwnd() == nullptr)
    return;
  CRect client;
  GetClientRect(&client);
  const CSize menu = m_menuBar.getBarSize(), pens = m_penBar.getBarSize(), colours = m_colorBar.getBarSize();
  int y = 0;
  m_menuBar.MoveWindow(0, y, client.Width(), menu.cy);
  y += menu.cy;
  m_penBar.MoveWindow(0, y, client.Width(), pens.cy);
  y += pens.cy + 1;
  m_colorBar.MoveWindow(0, y, client.Width(), colours.cy);
  y += colours.cy;
  // With bars 20, 26 and 18 high, y is 65 here, counting the one-pixel gap under the pen bar. In a
  // client area of 400 by 300 the canvas then starts at (3, 67) and measures 394 by 230, leaving 3
  // pixels at the sides and bottom.
  m_canvas.MoveWindow(3, y + 2, client.Width() - 6, client.Height() - y - 2 - 3);
}

void NEB_CDrawFrame::applyChoices() {
  m_penBar.checkRadioButton(ID_WIDTH_FIRST + m_nWidth, ID_WIDTH_FIRST, ID_WIDTH_FIRST + 99);
  m_penBar.checkRadioButton(ID_STYLE_FIRST + m_nStyle, ID_STYLE_FIRST, ID_STYLE_FIRST + 2);
  m_penBar.checkRadioButton(ID_END_FIRST + m_nEnd, ID_END_FIRST, ID_END_FIRST + 1);
  m_colorBar.checkRadioButton(ID_COLOR_FIRST + m_nColor, ID_COLOR_FIRST, ID_COLOR_FIRST + 15);
  // Width and colour are looked up by index, while style and end are passed as the indices
  // themselves. Callers must keep m_nWidth within 0 to 4 and m_nColor within 0 to 15.
  m_canvas.setPenAttributes(kWidths[m_nWidth], m_colors[m_nColor], m_nStyle, m_nEnd);
}

void NEB_CDrawFrame::refreshSendButton() {
  // Sending needs both a non-empty canvas and the owner's permission. Before the window exists,
  // only the flag set by setSendEnabled() is kept.
  if (m_penBar.GetSafeHwnd() != nullptr)
    m_penBar.enableButton(ID_SEND, !m_canvas.isEmpty() && m_bSendEnabled);
}

void NEB_CDrawFrame::setSendEnabled(bool enabled) {
  m_bSendEnabled = enabled;
  refreshSendButton();
}

void NEB_CDrawFrame::postOwner(UINT message) const {
  // Posting lets the current handler finish before the owner reacts, which matters if the owner
  // destroys the frame in response.
  if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr)
    m_pOwner->PostMessage(message, 0, 0);
}

// The canvas hears a command first (its keys), then the frame.
BOOL NEB_CDrawFrame::OnCmdMsg(UINT id, int code, void *extra, void *handlerInfo) {
  if (m_canvas.GetSafeHwnd() != nullptr && m_canvas.OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  return CFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

void NEB_CDrawFrame::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  layout();
}

BOOL NEB_CDrawFrame::OnEraseBkgnd(CDC *dc) {
  CRect client;
  GetClientRect(&client);
  drawCmdBarGradient(dc->GetSafeHdc(), &client);
  // The gradient covers the whole client area, so no default erasing is needed.
  return TRUE;
}

void NEB_CDrawFrame::OnSetFocus(CWnd *) {
  // The frame passes the focus on so that key presses reach the canvas.
  if (m_canvas.GetSafeHwnd() != nullptr)
    m_canvas.SetFocus();
}

// With an owner, closing is the owner's decision: the frame only tells it.
void NEB_CDrawFrame::OnClose() {
  if (m_pOwner != nullptr) {
    postOwner(m_uCloseMessage);
    return;
  }
  CFrameWnd::OnClose();
}

void NEB_CDrawFrame::OnDestroy() {
  // Cleared first, so that nothing raised during the teardown is posted to the owner.
  m_pOwner = nullptr;
  // The parent gets WM_DESTROY before its children do, so the bars are destroyed explicitly while
  // the image lists and menu they use still exist.
  for (NEB_CCmdBar *bar : {&m_menuBar, &m_penBar, &m_colorBar})
    if (bar->GetSafeHwnd() != nullptr)
      bar->DestroyWindow();
  m_penImages.DeleteImageList();
  m_colorImages.DeleteImageList();
  m_menu.DestroyMenu();
  CFrameWnd::OnDestroy();
}

void NEB_CDrawFrame::OnClear() { m_canvas.clearCurrentPage(); }
void NEB_CDrawFrame::OnSend() {
  if (m_bSendEnabled)
    postOwner(m_uSendMessage);
}
// Goes through WM_CLOSE so that the command and the title bar's button share the decision in
// OnClose().
void NEB_CDrawFrame::OnCloseCommand() { SendMessage(WM_CLOSE); }
void NEB_CDrawFrame::OnUndo() { m_canvas.undo(); }
void NEB_CDrawFrame::OnRedo() { m_canvas.redo(); }
void NEB_CDrawFrame::OnCopy() { m_canvas.copyToClipboard(); }

void NEB_CDrawFrame::OnColor(UINT id) {
  m_nColor = int(id - ID_COLOR_FIRST);
  applyChoices();
}
void NEB_CDrawFrame::OnWidth(UINT id) {
  const int index = int(id - ID_WIDTH_FIRST);
  // The message map accepts 100 width ids but only five have an entry; an offset of 7, for
  // example, is ignored.
  if (index < 0 || index >= 5)
    return;
  m_nWidth = index;
  applyChoices();
}
void NEB_CDrawFrame::OnStyle(UINT id) {
  // Without style buttons the choice stays at 0, the solid line.
  m_nStyle = m_bOldPlatform ? 0 : int(id - ID_STYLE_FIRST);
  applyChoices();
}
void NEB_CDrawFrame::OnEnd(UINT id) {
  m_nEnd = m_bOldPlatform ? 0 : int(id - ID_END_FIRST);
  applyChoices();
}

void NEB_CDrawFrame::OnUpdateClear(CCmdUI *ui) { ui->Enable(!m_canvas.isEmpty()); }
void NEB_CDrawFrame::OnUpdateUndo(CCmdUI *ui) { ui->Enable(m_canvas.canUndo()); }
void NEB_CDrawFrame::OnUpdateRedo(CCmdUI *ui) { ui->Enable(m_canvas.canRedo()); }
// Tests the same condition as copyToClipboard(), which beeps and copies nothing when there are no
// actions.
void NEB_CDrawFrame::OnUpdateCopy(CCmdUI *ui) { ui->Enable(m_canvas.hasActions()); }

void NEB_CDrawFrame::OnCanvasContent(NMHDR *, LRESULT *result) {
  // Serves both the empty and the not-empty notification; the message does not say which, so the
  // owner has to ask.
  postOwner(m_uContentMessage);
  refreshSendButton();
  *result = 0;
}

// A restored page brings its pen back: the last matching width and colour, or the first.
void NEB_CDrawFrame::OnCanvasRestored(NMHDR *, LRESULT *result) {
  int width = 0, style = 0, end = 0;
  COLORREF colour = 0;
  m_canvas.getPenAttributes(&width, &colour, &style, &end);
  m_nWidth = 0;
  for (int i = 0; i < 5; ++i)
    if (kWidths[i] == width)
      m_nWidth = i;
  m_nColor = 0;
  for (int i = 0; i < 16; ++i)
    if (m_colors[i] == colour)
      m_nColor = i;
  m_nStyle = style;
  m_nEnd = end;
  // This also writes the pen back to the canvas, so a restored width or colour that has no button
  // is replaced by the first entry.
  applyChoices();
  refreshSendButton();
  *result = 0;
}
