// NEB_CDialog: the template, the layout, the run-time controls and the commands.
#include "NEB_CDialogBase.h"

#include "GUIUtil.h"

#include <commctrl.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

// Lays out and runs a message dialog whose controls are made at run time. create copies the
// content, makes the font, has recalcLayout measure texts, icon and buttons, and packs the
// resulting size into a template without controls. OnInitDialog then makes the edit field, slider,
// buttons and check box at the computed places, while paint draws icon and texts. DefWindowProc
// ends the dialog with the id of the button pressed. Text, slider position and check state are
// copied to members as they change, since the controls go with the window.
BEGIN_MESSAGE_MAP(NEB_CDialog, CDialog)
END_MESSAGE_MAP()

namespace {

const TCHAR kDialogClass[] = TEXT("NEB_CDialog");
const DWORD kDialogStyle = 0x14C00A45u; // visible, clip siblings, caption, centred, set font, 3D look, absolute

// The dialog's controls are plain windows the dialog only holds: made directly and attached.
void makeControl(CWnd &control, DWORD exStyle, LPCTSTR cls, LPCTSTR text, DWORD style, const RECT &r, HWND parent,
                 UINT id) {
  control.Attach(::CreateWindowEx(exStyle, cls, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                  reinterpret_cast<HMENU>(UINT_PTR(id)), AfxGetInstanceHandle(), nullptr));
}

bool contains(const std::vector<UINT> &ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Dialog templates hold UTF-16 in narrow builds too, so narrow text is converted first.
std::u16string utf16(const CString &s) {
#ifdef UNICODE
  return s.str();
#else
  return win32::toUtf16(s.str());
#endif
}

// Low byte first, as the template is read: 0x1234 is stored as 34 12.
void word(std::vector<uint8_t> &out, WORD w) {
  out.push_back(uint8_t(w));
  out.push_back(uint8_t(w >> 8));
}
// The closing zero is part of the format; an empty text is that single zero word.
void text16(std::vector<uint8_t> &out, const std::u16string &s) {
  for (char16_t c : s) word(out, WORD(c));
  word(out, 0);
}

// The block comes from new; layoutSlider hands each one to m_extra.
NEB_CTextFormat *textBlock(HFONT font, int width, int alignment, const CString &text, HDC dc) {
  auto *block = new NEB_CTextFormat;
  block->setFont(font);
  block->setWidth(width, dc);
  block->setAlignment(alignment, dc);
  block->setText(text, dc);
  return block;
}

} // namespace

NEB_CDialog::NEB_CDialog() = default;

NEB_CDialog::NEB_CDialog(const NEB_DialogContent &content, CWnd *parent) { create(content, parent, 1); }

NEB_CDialog::~NEB_CDialog() {
  // The window goes first, because its painting and its controls still use the font and the text
  // blocks.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  m_extra.clear();
  if (m_font) ::DeleteObject(m_font);
  freeTemplate();
}

// Clears the pointer as well, so repeated calls do no harm: rebuilding, a failed create and the
// destructor all come here.
void NEB_CDialog::freeTemplate() {
  if (m_template) ::LocalFree(m_template);
  m_template = nullptr;
  m_nTemplateSize = 0;
}

// Answers 1 on success and 0 on failure. The order matters: the font is needed for measuring,
// recalcLayout finds out whether there is a cancel button and how large the client area is, and
// the template needs both.
int NEB_CDialog::create(const NEB_DialogContent &content, CWnd *parent, int modal) {
  m_content = content;
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ::DefDlgProc;
  // Required for a window class that uses DefDlgProc, which keeps its own data in these bytes.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kDialogClass;
  if (!AfxRegisterClass(&wc)) return 0;
  LOGFONT lf{};
  ::GetObject(::GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  const CString &face = m_content.fontFace;
  // At most LF_FACESIZE - 1 characters are copied, so the last of the cleared ones remains as the
  // terminator.
  std::copy_n(static_cast<LPCTSTR>(face), std::min<size_t>(size_t(face.GetLength()), LF_FACESIZE - 1), lf.lfFaceName);
  lf.lfWeight = 400;
  // A size counts only together with a face; otherwise the system font's height stays.
  if (!face.IsEmpty() && m_content.fontHeight > 5) {
    lf.lfHeight = m_content.fontHeight;
    lf.lfWidth = 0;
  }
  if (m_font) ::DeleteObject(m_font);
  m_font = ::CreateFontIndirect(&lf);
  recalcLayout();
  if (m_bHasCancel) m_content.style |= WS_SYSMENU;
  if (!m_content.smallIcon) m_content.style |= DS_MODALFRAME;
  // Set before the window is made, since OnInitDialog reads it and a modeless dialog runs that
  // inside CreateIndirect.
  m_nSliderPosition = m_content.sliderPosition;
  m_nCheckState = 0;
  if (!buildTemplate()) return 0;
  // The modal form only notes the template; its window appears in DoModal. The memory therefore
  // has to last until then and is kept in m_template.
  const BOOL made = modal ? InitModalIndirect(getTemplate(), parent) : CreateIndirect(getTemplate(), parent);
  if (!made) {
    freeTemplate();
    return 0;
  }
  return 1;
}

// Writes the fields of a DLGTEMPLATE by hand: styles, control count, position, size, then menu,
// class, title and font.
bool NEB_CDialog::buildTemplate() {
  freeTemplate();
  const LONG units = ::GetDialogBaseUnits();
  const int unitX = std::max(1, int(LOWORD(units))), unitY = std::max(1, int(HIWORD(units)));
  LOGFONT system{};
  ::GetObject(::GetStockObject(SYSTEM_FONT), sizeof system, &system);
  std::vector<uint8_t> t;
  const DWORD style = m_content.style | kDialogStyle;
  for (DWORD d : {style, m_content.exStyle}) {
    // The low word goes first: 0x14C00A45 becomes 0x0A45, then 0x14C0.
    word(t, WORD(d));
    word(t, WORD(d >> 16));
  }
  word(t, 0); // no controls: the dialog makes its own
  word(t, 0);
  word(t, 0);
  // Pixels become dialog units, a quarter of the base width and an eighth of the base height: with
  // a base of 8 by 16, 300 by 100 pixels become 150 by 50.
  word(t, WORD(m_client.cx * 4 / unitX));
  word(t, WORD(m_client.cy * 8 / unitY));
  word(t, 0); // no menu
  text16(t, utf16(kDialogClass));
  text16(t, utf16(m_content.title));
  // Font size and face follow the title only because the style has the set-font bit; without it
  // they must not be written.
  word(t, 10);
  text16(t, utf16(CString(system.lfFaceName)));
  m_template = ::LocalAlloc(LMEM_ZEROINIT, t.size());
  if (!m_template) return false;
  std::memcpy(m_template, t.data(), t.size());
  m_nTemplateSize = t.size();
  return true;
}

void NEB_CDialog::recalcLayout() {
  const int screen = ::GetSystemMetrics(SM_CXSCREEN);
  int width = m_content.width;
  if (width > screen - 50) width = screen - 50;
  // Checked last, so the minimum wins on a very narrow screen. On a screen 800 wide, a wish for
  // 1000 gives 750.
  if (width < 150) width = 150;
  m_iconSize = CSize(0, 0);
  if (m_content.icon) {
    ICONINFO info{};
    if (::GetIconInfo(m_content.icon, &info)) {
      BITMAP bm{};
      if (info.hbmColor && ::GetObject(info.hbmColor, sizeof bm, &bm)) m_iconSize = CSize(bm.bmWidth, bm.bmHeight);
      // GetIconInfo makes copies of both bitmaps, which the caller has to delete.
      if (info.hbmColor) ::DeleteObject(info.hbmColor);
      if (info.hbmMask) ::DeleteObject(info.hbmMask);
    }
  }
  // The 24 pixels are the 7 at either side plus the 10 beside the icon, which m_client.cx adds
  // again below.
  const int wrap = width - m_iconSize.cx - 24;
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ oldFont = ::SelectObject(dc, m_font);
  m_main.setFont(m_font);
  m_main.setWidth(wrap, dc);
  m_main.setText(m_content.text, dc);
  m_prompt.setFont(m_font);
  m_prompt.setWidth(wrap, dc);
  const bool hasPrompt = !m_content.prompt.IsEmpty();
  if (hasPrompt) m_prompt.setText(m_content.prompt, dc);
  const CSize main = m_main.getSize(), prompt = hasPrompt ? m_prompt.getSize() : CSize(0, 0);
  // buttons
  const size_t count = m_content.buttonCaptions.size();
  int buttonsWidth = 0;
  m_button = CSize(0, 0);
  m_bHasCancel = false;
  // Captions and ids belong together by index; if their counts differ, there are no buttons.
  // OnInitDialog repeats this test.
  if (count && count == m_content.buttonIds.size()) {
    int widest = 0, tallest = 0;
    for (const CString &caption : m_content.buttonCaptions) {
      SIZE sz{0, 0};
      ::GetTextExtentPoint32(dc, caption, caption.GetLength(), &sz);
      widest = std::max(widest, int(sz.cx));
      tallest = std::max(tallest, int(sz.cy));
    }
    // Two buttons with a widest caption of 40 by 16 are 70 by 24 each, and with the gap of 10 take
    // 150 in all.
    m_button = CSize(std::max(widest + 30, 70), tallest + 8);
    buttonsWidth = (m_button.cx + 10) * int(count) - 10;
    m_bHasCancel = contains(m_content.buttonIds, IDCANCEL);
  }
  // The 24 beside the prompt are the edit field of 22 and a pixel above and below it.
  const int T = main.cy + (hasPrompt ? prompt.cy + 24 : 0);
  const int M = std::max(T, int(m_iconSize.cy));
  // For text and icon of 32 and buttons of 24, the height is 80: 7 above, the buttons from 49 to
  // 73 and 7 below.
  m_client.cy = m_button.cy ? M + m_button.cy + 24 : M + 14;
  m_icon.y = (M - m_iconSize.cy) / 2 + 7;
  m_buttonsAt.y = M + 17;
  const int textY = (M - T) / 2 + 7;
  const int column = std::max(prompt.cx, main.cx);
  const int contentWidth = column + m_iconSize.cx + 10;
  m_client.cx = std::max(contentWidth, buttonsWidth) + 14;
  // Text and icon are centred together when the buttons are wider. With a column of 200, an icon
  // of 32 and buttons of 400, the client width is 414 and the text starts at 86 + 42 = 128.
  const int textX = (m_client.cx - contentWidth) / 2 + m_iconSize.cx + 10;
  m_icon.x = ((m_client.cx - contentWidth) / 2 + 10 - 17) / 2 + 7;
  m_buttonsAt.x = (m_client.cx - buttonsWidth) / 2;
  if (hasPrompt) {
    m_prompt.setOrigin(POINT{textX, textY});
    m_editRect = CRect(textX, textY + prompt.cy + 1, textX + column, textY + prompt.cy + 1 + 22);
    m_main.setOrigin(POINT{textX, m_editRect.bottom + 1});
  } else {
    m_editRect = CRect();
    m_main.setOrigin(POINT{textX, textY});
  }
  // Emptied first, so that laying out again does not add a second set of labels.
  m_extra.clear();
  m_sliderRect = CRect();
  if (!m_content.sliderLabels.empty()) layoutSlider(dc);
  m_checkRect = CRect();
  if (!m_content.checkText.IsEmpty()) {
    SIZE sz{0, 0};
    ::GetTextExtentPoint32(dc, m_content.checkText, m_content.checkText.GetLength(), &sz);
    // Placed after layoutSlider, which may have moved the buttons down.
    const int top = m_buttonsAt.y + m_button.cy + 5;
    m_checkRect = CRect(textX, top, textX + sz.cx + 15, top + 17);
    m_client.cy += 27;
  }
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(nullptr, dc);
}

void NEB_CDialog::layoutSlider(HDC dc) {
  const int n = int(m_content.sliderLabels.size());
  // A width of 254 with three labels leaves (254 - 14 - 40) / 3 = 66 for each; they start at 7, 93
  // and 179. The caller makes sure that n is not 0.
  const int labelWidth = (m_client.cx - 14 - 20 * (n - 1)) / n;
  int tallest = 0;
  for (int i = 0; i < n; ++i) {
    const int align = i == 0 ? NEB_ETFAlign_LEFT : (i == n - 1 ? NEB_ETFAlign_RIGHT : NEB_ETFAlign_CENTRE);
    m_extra.emplace_back(textBlock(m_font, labelWidth, align, m_content.sliderLabels[size_t(i)], dc));
    tallest = std::max(tallest, int(m_extra.back()->getSize().cy));
  }
  // A second pass, because the labels are aligned at the bottom and the tallest is known only now.
  for (int i = 0; i < n; ++i) {
    NEB_CTextFormat &label = *m_extra[size_t(i)];
    const CSize size = label.getSize();
    int x = 7 + i * (labelWidth + 20);
    // The origin is the left edge of the measured text, so the unused width is added by hand.
    if (label.getAlignment() == NEB_ETFAlign_RIGHT)
      x += labelWidth - size.cx;
    else if (label.getAlignment() == NEB_ETFAlign_CENTRE)
      x += (labelWidth - size.cx) / 2;
    label.setOrigin(POINT{x, m_buttonsAt.y + tallest - size.cy});
  }
  m_sliderRect = CRect(7, m_buttonsAt.y + tallest, m_client.cx - 7, m_buttonsAt.y + tallest + 35);
  // Whatever is inserted above the buttons has to enlarge the client area and move the buttons by
  // the same amount.
  m_client.cy += tallest + 35;
  m_buttonsAt.y += tallest + 35;
  int captions = 0;
  const int captionWidth = m_sliderRect.Width() / 3;
  if (!m_content.leftCaption.IsEmpty()) {
    m_extra.emplace_back(textBlock(m_font, captionWidth, NEB_ETFAlign_LEFT, m_content.leftCaption, dc));
    m_extra.back()->setOrigin(POINT{m_sliderRect.left, m_sliderRect.bottom});
    // Both captions start at the same height, so only the taller one takes up room.
    captions = std::max(captions, int(m_extra.back()->getSize().cy));
  }
  if (!m_content.rightCaption.IsEmpty()) {
    m_extra.emplace_back(textBlock(m_font, captionWidth, NEB_ETFAlign_RIGHT, m_content.rightCaption, dc));
    m_extra.back()->setOrigin(POINT{m_sliderRect.right - m_extra.back()->getSize().cx, m_sliderRect.bottom});
    captions = std::max(captions, int(m_extra.back()->getSize().cy));
  }
  m_client.cy += captions + 10;
  m_buttonsAt.y += captions + 10;
}

// One handler shared by all dialogs, constructed on first use.
static NEB_CDialog::ModalAnswer &modalAnswer() {
  static NEB_CDialog::ModalAnswer answer;
  return answer;
}

void NEB_CDialog::setModalAnswer(ModalAnswer answer) { modalAnswer() = std::move(answer); }

INT_PTR NEB_CDialog::DoModal() {
  if (modalAnswer()) {
    INT_PTR result = 0;
    int checkState = m_content.checkState;
    // The handler can answer in place of the user: on true no window is shown and its result and
    // check state are taken over. On false its changes are dropped and the dialog opens.
    if (modalAnswer()(m_content, result, checkState)) {
      m_nCheckState = checkState;
      return result;
    }
  }
  m_bModal = true;
  INT_PTR result = CDialog::DoModal();
  m_bModal = false;
  return result;
}

BOOL NEB_CDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow(CWnd::FromHandle(::GetDesktopWindow()));
  m_nCheckState = 0;
  SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_content.bigIcon));
  SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_content.smallIcon));
  if (!m_content.prompt.IsEmpty()) {
    // Controls are made in tab order: edit field, slider, buttons, check box.
    makeControl(m_edit, WS_EX_CLIENTEDGE, TEXT("Edit"), m_editText,
                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, m_editRect, m_hWnd, ID_EDIT);
    m_edit.SendMessage(WM_SETFONT, WPARAM(m_font), 0);
    if (m_content.editLimit) m_edit.SetLimitText(UINT(m_content.editLimit));
  }
  if (!m_content.sliderLabels.empty()) {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    makeControl(m_slider, 0, TRACKBAR_CLASS, TEXT(""), WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP,
                m_sliderRect, m_hWnd, ID_SLIDER);
    // One position for each label: three labels give 0 to 2.
    m_slider.SetRange(0, int(m_content.sliderLabels.size()) - 1, TRUE);
    m_slider.SetPos(m_nSliderPosition);
  }
  const size_t count = m_content.buttonCaptions.size();
  if (count && count == m_content.buttonIds.size()) {
    int x = m_buttonsAt.x;
    for (size_t i = 0; i < count; ++i) {
      const UINT id = m_content.buttonIds[i];
      auto button = std::make_unique<CButton>();
      const DWORD kind = id == m_content.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      makeControl(*button, 0, TEXT("Button"), m_content.buttonCaptions[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind,
                  CRect(x, m_buttonsAt.y, x + m_button.cx, m_buttonsAt.y + m_button.cy), m_hWnd, id);
      button->SendMessage(WM_SETFONT, WPARAM(m_font), 0);
      if (contains(m_content.disabledButtons, id)) button->EnableWindow(FALSE);
      m_buttons.push_back(std::move(button));
      x += m_button.cx + 10;
    }
    if (m_content.defaultButton) SendMessage(DM_SETDEFID, m_content.defaultButton);
  }
  // Needs both the edit field and the buttons, and sets the buttons for the text the field starts
  // with.
  updateTextButtons();
  // The default button starts with the focus: a focused push button would take over the
  // default, and Enter would choose the first button instead of the safe one.
  if (m_edit.m_hWnd)
    SendMessage(WM_NEXTDLGCTL, WPARAM(m_edit.m_hWnd), 1);
  else if (HWND preferred = m_content.defaultButton ? ::GetDlgItem(m_hWnd, int(m_content.defaultButton)) : nullptr)
    SendMessage(WM_NEXTDLGCTL, WPARAM(preferred), 1);
  if (!m_content.checkText.IsEmpty()) {
    makeControl(m_check, 0, TEXT("Button"), m_content.checkText, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                m_checkRect, m_hWnd, ID_CHECK);
    m_check.SendMessage(WM_SETFONT, WPARAM(m_font), 0);
    if (m_content.checkState == 1) m_check.SetCheck(BST_CHECKED);
    // Only with a check box; otherwise the state stays 0 from above.
    m_nCheckState = m_content.checkState;
  }
  if (!m_content.sideNote.IsEmpty()) m_side.Create(m_content.sideNote, m_font, nullptr, this);
  // FALSE tells the system to leave the focus where it was set here.
  return FALSE;
}

// Stores the cleaned text in m_editText, leaving the field itself alone, and enables the text
// buttons only if something remains. Blanks alone count as empty.
void NEB_CDialog::updateTextButtons() {
  if (m_edit.m_hWnd) {
    CString text;
    m_edit.GetWindowText(text);
    // control characters go; letters of other scripts stay
    CString cleaned;
    for (int i = 0; i < text.GetLength(); ++i) {
      const TCHAR c = text[i];
      // A narrow TCHAR may be signed: 0xE9 would compare as -23 and be dropped, while unsigned it
      // is 233 and stays.
      if (static_cast<std::make_unsigned<TCHAR>::type>(c) >= 0x20) cleaned += c;
    }
    cleaned.Trim();
    m_editText = cleaned;
  }
  for (auto &button : m_buttons)
    if (contains(m_content.textButtons, UINT(button->GetDlgCtrlID()))) button->EnableWindow(!m_editText.IsEmpty());
}

void NEB_CDialog::OnCancel() {
  // Without an IDCANCEL button a cancel request has no effect.
  if (m_bHasCancel) CDialog::OnCancel();
}

void NEB_CDialog::paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (m_content.icon)
    ::DrawIconEx(dc, m_icon.x, m_icon.y, m_content.icon, m_iconSize.cx, m_iconSize.cy, 0, nullptr, DI_NORMAL);
  ::SetBkMode(dc, TRANSPARENT);
  m_prompt.draw(dc, nullptr);
  m_main.draw(dc, nullptr);
  for (auto &block : m_extra) block->draw(dc, nullptr);
  ::EndPaint(m_hWnd, &ps);
}

// Runs from WM_DESTROY, while the child windows still exist. Clearing the list lets OnInitDialog
// start with no buttons if the dialog is shown again.
void NEB_CDialog::destroyControls() {
  if (m_side.m_hWnd) m_side.DestroyWindow();
  if (m_edit.m_hWnd) m_edit.DestroyWindow();
  if (m_slider.m_hWnd) m_slider.DestroyWindow();
  if (m_check.m_hWnd) m_check.DestroyWindow();
  for (auto &button : m_buttons)
    if (button->m_hWnd) button->DestroyWindow();
  m_buttons.clear();
}

LRESULT NEB_CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_COMMAND: {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // The check box only records its state. Where the dialog has none, the same id counts as an
    // ordinary button and ends the dialog; ID_EDIT works likewise.
    if (id == ID_CHECK) {
      if (m_check.m_hWnd)
        m_nCheckState = m_check.GetCheck() == BST_CHECKED ? 1 : 0;
      else
        EndDialog(int(id));
      return 0;
    }
    if (id == ID_EDIT) {
      if (!m_edit.m_hWnd)
        EndDialog(int(id));
      else if (code == EN_CHANGE)
        updateTextButtons();
      return 0;
    }
    // Help leaves the dialog open, but only when a topic is set; otherwise the button closes it
    // like the others.
    if (id == ID_HELP && !m_helpTopic.IsEmpty()) {
      showHelpTopic(m_helpTopic);
      return 0;
    }
    EndDialog(int(id));
    return 0;
  }
  case WM_PAINT: paint(); return 0;
  case WM_HSCROLL:
    // The slider reports to its parent with its handle in lParam, which tells it from other scroll
    // messages.
    if (m_slider.m_hWnd && HWND(lParam) == m_slider.m_hWnd) m_nSliderPosition = m_slider.GetPos();
    break;
  case WM_MOVE: {
    LRESULT r = CDialog::DefWindowProc(message, wParam, lParam);
    // After the base class has handled the move, so the side note is placed by the new position.
    if (m_side.m_hWnd) m_side.updateLayout();
    return r;
  }
  case WM_DESTROY: destroyControls(); break;
  default: break;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

void closeDialog(NEB_CDialog *dialog) {
  // A null pointer or a dialog without a window is ignored; an open one ends with the result 3.
  if (dialog && dialog->m_hWnd && ::IsWindow(dialog->m_hWnd)) dialog->EndDialog(3);
}
