// The whiteboard session window: its children, layout, menu, page indicator and what the
// canvas tells it.
#include "NEB_CWhiteboardSession.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CfrmChat.h"
#include "LUM_CSystem.h"
#include "CUIScheme.h"
#include "NEB_CCmdBar.h"
#include "NEB_WBS_IService.h"

#include <commctrl.h>

#include <algorithm>

namespace {
// Indexed by m_nWidth, whose default of 2 picks 3, the same value as kPenWidth.
constexpr int kWidths[] = {1, 2, 3, 5, 7};
constexpr int kBottomBand = 22;
// Holds the page label and the spinner: the label takes the first 33 pixels, then a gap of 2, then
// the spinner's 40 up to the window's right edge.
constexpr int kRightBand = 75;
constexpr int kSpinnerWidth = 40;
// Sixteen cells of kSwatchCell, one for each button of the colour bar.
constexpr int kStripWidth = 160;
constexpr int kSwatchCell = 10;
} // namespace

BEGIN_MESSAGE_MAP(NEB_CWhiteboardSession, CWnd)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_COMMAND_RANGE(NEB_CWhiteboardSession::ID_FIRST_COLOR, NEB_CWhiteboardSession::ID_LAST_COLOR,
                 &NEB_CWhiteboardSession::OnColor)
ON_COMMAND(NEB_CWhiteboardSession::ID_NEW_PAGE, &NEB_CWhiteboardSession::OnNewPage)
ON_COMMAND(NEB_CWhiteboardSession::ID_REMOVE_PAGE, &NEB_CWhiteboardSession::OnRemovePage)
ON_COMMAND(NEB_CWhiteboardSession::ID_NEXT_PAGE, &NEB_CWhiteboardSession::OnNextPage)
ON_COMMAND(NEB_CWhiteboardSession::ID_PREVIOUS_PAGE, &NEB_CWhiteboardSession::OnPreviousPage)
ON_COMMAND(NEB_CWhiteboardSession::ID_COPY_TO_TRANSCRIPT, &NEB_CWhiteboardSession::OnCopyToTranscript)
ON_COMMAND(NEB_CWhiteboardSession::ID_SAVE_PAGE, &NEB_CWhiteboardSession::OnSavePage)
ON_COMMAND(NEB_CWhiteboardSession::ID_SAVE_PAGE_AS, &NEB_CWhiteboardSession::OnSavePageAs)
ON_COMMAND(NEB_CWhiteboardSession::ID_CLEAR, &NEB_CWhiteboardSession::OnClear)
END_MESSAGE_MAP()

NEB_CWhiteboardSession::NEB_CWhiteboardSession(CfrmChat *host, bool initiator)
    : m_pHost(host), m_uSession(host != nullptr ? host->getSessionHandle() : 0), m_bInitiator(initiator),
      m_strLastSaveFolder(static_cast<LPCTSTR>(LUM_CSystem::systemDocDir())) {
  // Filled before any window exists, because applyPen indexes this list and makeColorStrip paints
  // from it.
  NEB_CDrawCtrl::getPalette(m_colors);
}

// The table owns its page entries, so they are deleted here.
NEB_CWhiteboardSession::~NEB_CWhiteboardSession() {
  for (auto &entry : m_pages)
    delete entry.second;
  m_pages.clear();
  // Destroyed here rather than left to the base class, so that OnDestroy of this class still runs
  // while its members exist. The child controls go with the window.
  if (GetSafeHwnd() != nullptr)
    DestroyWindow();
  if (m_menu.GetSafeHmenu() != nullptr)
    m_menu.DestroyMenu();
  // A toolbar does not free an image list it was given, so the session does, after the bar that
  // draws from it is gone.
  if (m_hColorImages != nullptr)
    ImageList_Destroy(m_hColorImages);
}

// Looked up afresh at each use and null while the engine, its GSI object or the service is absent;
// callers test the result before each call.
NEB_WBS_IService *NEB_CWhiteboardSession::service() const {
  CAppEngine *engine = CAppEngine::existingInstance();
  CGSI *gsi = engine != nullptr ? engine->getGSI() : nullptr;
  return gsi != nullptr ? gsi->getWBSService() : nullptr;
}

// The order matters: the font precedes the label that is told to use it, the canvas precedes the
// pen and the page count, and the menu precedes refreshPageIndicator, which greys its entries.
// AfxRegisterClass also succeeds when the class is already registered, so a second session can use
// the same name.
BOOL NEB_CWhiteboardSession::createWindow(CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.lpszClassName = TEXT("NEB_CWhiteboardSession");
  if (!AfxRegisterClass(&wc) ||
      !Create(TEXT("NEB_CWhiteboardSession"), TEXT(""), WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), parent, id))
    return FALSE;
  createFont();
  if (!createCanvas())
    return FALSE;
  createSpinnerAndLabel();
  applyPen();
  createColorBar();
  buildMenu();
  refreshPageIndicator();
  // Only the initiator asks the service for a first page. Without a handle the board still opens,
  // and strokes on it are queued by onActionDone.
  if (m_bInitiator) {
    unsigned page = kNoPage;
    NEB_WBS_IService *wbs = service();
    if (wbs != nullptr && SUCCEEDED(wbs->createPage(m_uSession, &page)) && page != kNoPage)
      addPage(page);
  }
  return TRUE;
}

void NEB_CWhiteboardSession::createFont() {
  LOGFONT lf{};
  // A positive height is the height of the character cell, not of the characters alone.
  lf.lfHeight = 16;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS;
  lstrcpyn(lf.lfFaceName, TEXT("Tahoma"), LF_FACESIZE);
  m_font.CreateFontIndirect(&lf);
}

// A click on the canvas leaves the focus where it is.
bool NEB_CWhiteboardSession::createCanvas() {
  return m_canvas.Create(0, WS_CHILD | WS_VISIBLE | WS_BORDER | DCS_CONFINEPOINTER, CRect(0, 0, 1, 1), this,
                         ID_CANVAS, TRUE) != FALSE;
}

void NEB_CWhiteboardSession::createSpinnerAndLabel() {
  // The spinner has no buddy window and writes no number itself; refreshPageIndicator sets the
  // label's text.
  m_spinner.Create(UPDOWN_CLASS, TEXT(""), WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_HORZ, CRect(0, 0, 1, 1), this,
                   ID_SPINNER);
  m_label.Create(TEXT("STATIC"), TEXT("1/1"), WS_CHILD | WS_VISIBLE | SS_RIGHT, CRect(0, 0, 1, 1), this, ID_LABEL);
  // WM_SETFONT does not copy the font, so m_font has to stay alive while the label draws with it.
  m_label.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(m_font)), FALSE);
}

// Hands over all four attributes each time, so a change of colour keeps width, style and end.
// m_nColor must be a valid index into m_colors.
void NEB_CWhiteboardSession::applyPen() {
  m_canvas.setPenAttributes(kWidths[m_nWidth], m_colors[size_t(m_nColor)], m_nStyle, m_nEnd);
}

// Each colour i is an 8 x 8 swatch at x = 1 + 10 i on black.
HBITMAP NEB_CWhiteboardSession::makeColorStrip() const {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP strip = CreateBitmap(kStripWidth, kSwatchCell, 1, 32, nullptr);
  if (dc == nullptr || strip == nullptr) {
    // Either of the two may have failed alone, so whichever was made is released.
    if (strip != nullptr)
      DeleteObject(strip);
    if (dc != nullptr)
      DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, strip);
  auto fill = [dc](const RECT &r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  fill(RECT{0, 0, kStripWidth, kSwatchCell}, RGB(0, 0, 0));
  for (size_t i = 0; i < m_colors.size() && i < 16; ++i) {
    const int x = 1 + kSwatchCell * int(i);
    // FillRect leaves out the right and bottom edges: colour 3 gets x = 31 and covers columns 31
    // to 38 and rows 1 to 8, leaving a black border of one pixel in its cell.
    fill(RECT{x, 1, x + 8, 9}, m_colors[i]);
  }
  // The strip must leave the device context before it is returned, since ImageList_Add cannot use
  // a bitmap that is still selected. The caller owns the strip and deletes it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return strip;
}

void NEB_CWhiteboardSession::createColorBar() {
  if (!m_colorBar.Create(TOOLBARCLASSNAME, TEXT(""), WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_TOP, CRect(0, 0, 1, 1),
                         this, ID_COLOR_BAR))
    return;
  // The toolbar needs the structure size and the bitmap size before any button is added.
  m_colorBar.SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  m_colorBar.SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(kSwatchCell, kSwatchCell));
  m_hColorImages = ImageList_Create(kSwatchCell, kSwatchCell, ILC_COLOR32, 16, 0);
  // ImageList_Add copies the pixels and cuts the 160-pixel strip into images 0 to 15, so the strip
  // can be deleted at once.
  if (HBITMAP strip = makeColorStrip()) {
    ImageList_Add(m_hColorImages, strip, nullptr);
    DeleteObject(strip);
  }
  m_colorBar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_hColorImages));
  m_colorBar.SendMessage(TB_SETBUTTONSIZE, 0, MAKELONG(17, 16));
  TBBUTTON buttons[16] = {};
  for (int i = 0; i < 16; ++i) {
    buttons[i].iBitmap = i;
    // Button i sends ID_FIRST_COLOR + i; the last, 10500 + 15 = 10515, is ID_LAST_COLOR, the end
    // of the message map's range.
    buttons[i].idCommand = int(ID_FIRST_COLOR) + i;
    buttons[i].fsState = TBSTATE_ENABLED | (i == 0 ? TBSTATE_CHECKED : 0);
    // Adjacent buttons of this style form one group in which pressing one releases the others.
    // Button 0 starts pressed to match m_nColor.
    buttons[i].fsStyle = TBSTYLE_CHECKGROUP;
    buttons[i].iString = -1;
  }
  m_colorBar.AddButtons(16, buttons);
}

void NEB_CWhiteboardSession::buildMenu() {
  m_menu.CreatePopupMenu();
  // Command 0 stands for a separator. The entries that start disabled need a page with content and
  // are enabled by DCN_PAGENOTEMPTY.
  const struct {
    UINT command, text;
    bool enabled;
  } items[] = {{ID_NEW_PAGE, IDS_WB_NEW_PAGE, true},
               {ID_REMOVE_PAGE, IDS_WB_REMOVE_PAGE, true},
               {0, 0, true},
               {ID_NEXT_PAGE, IDS_WB_NEXT_PAGE, true},
               {ID_PREVIOUS_PAGE, IDS_WB_PREVIOUS_PAGE, true},
               {0, 0, true},
               {ID_COPY_TO_TRANSCRIPT, IDS_WB_COPY_TO_TRANSCRIPT, false},
               {ID_SAVE_PAGE, IDS_WB_SAVE_PAGE, false},
               {ID_SAVE_PAGE_AS, IDS_WB_SAVE_PAGE_AS, false},
               {0, 0, true},
               {ID_CLEAR, IDS_WB_CLEAR, false}};
  for (const auto &item : items) {
    if (item.command == 0)
      m_menu.AppendMenu(MF_SEPARATOR);
    else
      m_menu.AppendMenu(MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), item.command, whiteboardText(item.text));
  }
  if (CUIScheme *scheme = CUIScheme::getInstance())
    NEB_CCmdBar::setCommandIcon(int(ID_SAVE_PAGE), scheme->getIcon(TEXT("save.ico"), 16));
}

void NEB_CWhiteboardSession::layout(int cx, int cy) {
  // WM_SIZE already arrives while the window itself is being created, before it has any children.
  if (m_canvas.GetSafeHwnd() == nullptr)
    return;
  // For a 500 x 300 window the canvas is 278 high, the colour bar lies at y = 281 and is 425 wide,
  // the label starts at x = 425 and the spinner at x = 460. The lower limit of 0 keeps a very
  // small window from giving negative sizes.
  const int canvasBottom = std::max(0, cy - kBottomBand);
  m_canvas.MoveWindow(0, 0, cx, canvasBottom);
  if (m_colorBar.GetSafeHwnd() != nullptr)
    m_colorBar.MoveWindow(0, canvasBottom + 3, std::max(0, cx - kRightBand), 16);
  m_label.MoveWindow(cx - kRightBand, canvasBottom + 4, 33, 18);
  m_spinner.MoveWindow(cx - kSpinnerWidth, canvasBottom + 2, kSpinnerWidth, 20);
}

void NEB_CWhiteboardSession::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout(cx, cy);
}

BOOL NEB_CWhiteboardSession::OnEraseBkgnd(CDC *dc) {
  CRect client;
  GetClientRect(&client);
  ::FillRect(dc->GetSafeHdc(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
  return TRUE;
}

void NEB_CWhiteboardSession::OnDestroy() {
  CWnd::OnDestroy();
  if (m_font.GetSafeHandle() != nullptr)
    m_font.DeleteObject();
}

void NEB_CWhiteboardSession::OnColor(UINT id) {
  // The message map lets through only 10500 to 10515, so the index is 0 to 15; command 10503 gives
  // colour 3.
  m_nColor = int(id - ID_FIRST_COLOR);
  applyPen();
}

void NEB_CWhiteboardSession::enableCommand(UINT id, bool enable) {
  if (m_menu.GetSafeHmenu() != nullptr)
    m_menu.EnableMenuItem(id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void NEB_CWhiteboardSession::enablePageCommands(bool enable) {
  // Relies on Clear, Save Page, Save Page As and Copy to Transcript having consecutive numbers,
  // 3286 to 3289. A command renumbered into or out of this range changes what an empty page greys.
  for (UINT id = ID_CLEAR; id <= ID_COPY_TO_TRANSCRIPT; ++id)
    enableCommand(id, enable);
}

void NEB_CWhiteboardSession::refreshPageIndicator() {
  if (m_canvas.GetSafeHwnd() == nullptr)
    return;
  // The canvas counts pages from 0, the user from 1. With three pages and the first shown, the
  // label reads "1/3", Previous is greyed and Next, New and Remove are enabled. At ten pages New
  // is greyed, and a single page cannot be removed.
  const int count = m_canvas.getPageCount(), current = m_canvas.getCurrentPage();
  if (m_spinner.GetSafeHwnd() != nullptr) {
    m_spinner.SetRange32(1, count);
    m_spinner.SetPos32(current + 1);
  }
  CString text;
  text.Format(TEXT("%d/%d"), current + 1, count);
  if (m_label.GetSafeHwnd() != nullptr)
    m_label.SetWindowText(text);
  enableCommand(ID_NEXT_PAGE, current < count - 1);
  enableCommand(ID_PREVIOUS_PAGE, current > 0);
  enableCommand(ID_NEW_PAGE, count < kMaxNewPages);
  enableCommand(ID_REMOVE_PAGE, count > 1);
}

void NEB_CWhiteboardSession::showContextMenu(int x, int y) {
  POINT at{x, y};
  // The point comes in the canvas's client coordinates, while a popup menu is placed in screen
  // coordinates.
  m_canvas.ClientToScreen(&at);
  NEB_CCmdBar::trackPopupMenu(&m_menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

BOOL NEB_CWhiteboardSession::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header == nullptr)
    return CWnd::OnNotify(wParam, lParam, result);
  if (header->idFrom == ID_SPINNER && header->code == UINT(UDN_DELTAPOS)) {
    const auto *step = reinterpret_cast<const NMUPDOWN *>(lParam);
    const int current = m_canvas.getCurrentPage();
    // Only the sign of the step counts, so a held arrow with a growing step still turns one page
    // at a time. This notification comes before the spinner moves, and a nonzero result cancels
    // that move.
    if (step->iDelta != 0)
      m_canvas.selectPage(step->iDelta > 0 ? current + 1 : current - 1);
    // the indicator follows the canvas, not the spinner's own step
    *result = 1;
    return TRUE;
  }
  if (header->idFrom != ID_CANVAS)
    return CWnd::OnNotify(wParam, lParam, result);
  // The code field is unsigned and NM_RCLICK is defined as 0 minus 5 in unsigned arithmetic; as
  // int both compare as -5.
  switch (int(header->code)) {
  case DCN_ACTIONDONE:
    onActionDone(reinterpret_cast<const DC_NMACTION *>(lParam)->actionId);
    break;
  case DCN_PAGENOTEMPTY:
    enablePageCommands(true);
    break;
  case DCN_PAGEEMPTY:
    enablePageCommands(false);
    break;
  case DCN_PAGEADDED:
  case DCN_PAGEREMOVED:
  case DCN_PAGESELECTED:
    refreshPageIndicator();
    break;
  case int(NM_RCLICK): {
    const auto *point = reinterpret_cast<const DC_NMPOINT *>(lParam);
    showContextMenu(point->x, point->y);
    break;
  }
  default:
    return CWnd::OnNotify(wParam, lParam, result);
  }
  *result = 0;
  return TRUE;
}

// Undo and redo stay local: peers keep what they were sent.
void NEB_CWhiteboardSession::onActionDone(int actionId) {
  const unsigned page = pageHandleOf(m_canvas.getCurrentPage());
  if (page == kNoPage) {
    // Only the id is kept; the stroke itself is exported from the canvas when sendPendingActions
    // runs.
    m_pendingActions.push_back(actionId);
    return;
  }
  sendAction(page, actionId);
}

void NEB_CWhiteboardSession::sendAction(unsigned page, int actionId) {
  BYTE *bytes = nullptr;
  UINT length = 0;
  if (!m_canvas.exportAction(actionId, &bytes, &length) || bytes == nullptr)
    return;
  if (NEB_WBS_IService *wbs = service())
    wbs->sendAction(m_uSession, page, unsigned(actionId), length, bytes);
  // The exported buffer belongs to this method and is freed whether or not a service was there to
  // take it.
  delete[] bytes;
}

// Strokes finished on canvas page 0 before its handle was known, in the order they were drawn.
void NEB_CWhiteboardSession::sendPendingActions(unsigned page) {
  std::vector<int> pending;
  // The queue is emptied before anything is sent, so an id queued meanwhile goes into a fresh list
  // and cannot disturb the loop.
  pending.swap(m_pendingActions);
  if (m_canvas.getCurrentPage() != 0)
    return;
  for (int actionId : pending)
    sendAction(page, actionId);
}
