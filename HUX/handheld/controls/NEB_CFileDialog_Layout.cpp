// NEB_CFileDialog: its template, icons, controls and layout.
#include "NEB_CFileDialog.h"

#include "shellapi.h"

#include <algorithm>

namespace {

// Builds the dialog's template in memory, its up-one-level icon and its controls, and places them
// for the current client size. The template holds no items: OnInitDialog calls
// attachSystemImageList, which gets the shell's image list, then draws the icon, then creates the
// controls, in that order because the up button is given the finished icon. layout only moves
// controls that exist already; it runs at set-up and again when the size changes. Text is measured
// with m_font, the font the controls are given.
const DWORD kDialogStyle = 0x96C00A44; // popup, visible, caption, clipping, centred, foreground, font, 3-D
const WORD kFontPoints = 8;
const int kRowHeight = 18;
const int kTypeDropHeight = 115;
const DWORD kStaticStyle = WS_CHILD | WS_VISIBLE;
const DWORD kLookInStyle = 0x5001006D;  // a left-aligned framed toggle with a drop-down arrow
const DWORD kButtonStyle = 0x50010005;  // framed, shifted when pressed
const DWORD kDisabledButton = 0x58010005;
const DWORD kListStyle = 0x50810014;    // bordered, columns filled top to bottom
const DWORD kEditStyle = 0x50810080;
const DWORD kComboStyle = 0x50810403;

// Low byte first, as the template is read: 0x1234 is stored as 0x34, 0x12.
void putWord(std::vector<BYTE> &out, WORD v) {
  out.push_back(BYTE(v & 0xFF));
  out.push_back(BYTE(v >> 8));
}

void putDword(std::vector<BYTE> &out, DWORD v) {
  putWord(out, WORD(v & 0xFFFF));
  putWord(out, WORD(v >> 16));
}

void putText(std::vector<BYTE> &out, const CString &text) {
  for (int i = 0; i < text.GetLength(); ++i) putWord(out, WORD(text.GetAt(i)));
  putWord(out, 0);
}

// A label's width as drawn: its '&' markers take no room.
CString withoutMarkers(const CString &text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    // The character after a marker is taken as it is, so "&Open" gives "Open" and "&&" gives one
    // '&'. A lone '&' at the end is kept.
    if (text.GetAt(i) == TEXT('&') && i + 1 < text.GetLength()) ++i;
    out += text.GetAt(i);
  }
  return out;
}

bool isPocketPC() {
  TCHAR platform[64] = {};
  // A failed query counts as another platform.
  return SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof platform, platform, 0) &&
         CString(platform) == TEXT("PocketPC");
}

} // namespace

void NEB_CFileDialog::buildTemplate() {
  m_template.clear();
  putDword(m_template, kDialogStyle);
  // The extended style. The order of these fields is fixed by DLGTEMPLATE, so none can be moved or
  // left out.
  putDword(m_template, 0);
  for (int i = 0; i < 5; ++i) putWord(m_template, 0); // no items, placed and sized by the shell
  putWord(m_template, 0);                              // no menu
  putWord(m_template, 0);                              // the dialog class
  putText(m_template, m_request.m_strTitle);
  // Size and face name are expected here because the style contains DS_SETFONT (0x40); removing
  // that bit means removing both.
  putWord(m_template, kFontPoints);
  putText(m_template, TEXT("Tahoma"));
}

void NEB_CFileDialog::attachSystemImageList() {
  SHFILEINFO info{};
  auto list = HIMAGELIST(
      SHGetFileInfo(TEXT("/"), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON));
  // SHGFI_ICON hands over an icon the caller must destroy; only the index in the image list is
  // used.
  if (info.hIcon) DestroyIcon(info.hIcon);
  if (list) m_systemImages.Attach(list);
  buildUpIcon(info.iIcon);
  createControls(info.iIcon);
}

// The folder icon with a small arrow pointing up on it.
void NEB_CFileDialog::buildUpIcon(int folderIcon) {
  int cx = 16, cy = 16;
  if (m_systemImages.GetSafeHandle()) ImageList_GetIconSize(m_systemImages, &cx, &cy);
  // ImageList_GetIcon makes a new icon, which is destroyed at the end of this method.
  HICON folder = m_systemImages.GetSafeHandle() ? ImageList_GetIcon(m_systemImages, folderIcon, 0) : nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made for the screen, not for the memory DC, which starts out monochrome and
  // would give a monochrome bitmap.
  HBITMAP colour = CreateCompatibleBitmap(screen, cx, cy), mask = CreateBitmap(cx, cy, 1, 1, nullptr);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, colour);
  // Transparent parts of an icon must be black in the colour bitmap, or they would tint what lies
  // beneath.
  PatBlt(dc, 0, 0, cx, cy, BLACKNESS);
  if (folder) DrawIconEx(dc, 0, 0, folder, cx, cy, 0, nullptr, DI_NORMAL);
  const int y = isPocketPC() ? 7 : 5;
  const struct {
    int from, to, dy;
  } rows[] = {{6, 6, 0}, {5, 7, 1}, {4, 8, 2}, {6, 6, 3}, {6, 10, 4}};
  for (const auto &row : rows)
    for (int x = row.from; x <= row.to; ++x) SetPixel(dc, x, y + row.dy, RGB(0, 0, 0));
  SelectObject(dc, mask);
  // White means transparent in a mask. DI_MASK then adds the folder's shape, so the arrow shows
  // only where the folder is opaque; without a folder icon everything stays transparent.
  PatBlt(dc, 0, 0, cx, cy, WHITENESS);
  if (folder) DrawIconEx(dc, 0, 0, folder, cx, cy, 0, nullptr, DI_MASK);
  // The mask has to leave the DC before the icon is made from it and before it is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO ii{TRUE, 0, 0, mask, colour};
  m_hUpIcon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies both bitmaps, so these remain ours to delete.
  DeleteObject(colour);
  DeleteObject(mask);
  if (folder) DestroyIcon(folder);
}

void NEB_CFileDialog::createStatic(CWnd &control, const CString &text, UINT id) {
  control.Create(TEXT("STATIC"), text, kStaticStyle, RECT{0, 0, 0, 0}, this, id);
}

void NEB_CFileDialog::createControls(int folderIcon) {
  // Controls start without a size; layout gives them their places.
  const RECT none{0, 0, 0, 0};
  createStatic(m_folderLabel, m_labels.m_strFolder, 1000);
  m_btnLookIn.Create(TEXT(""), kLookInStyle, none, this, 1001);
  const RECT margins{5, 1, 5, 1};
  m_btnLookIn.setMargins(&margins);
  m_btnUp.Create(TEXT(""), kButtonStyle, none, this, 1002);
  m_btnUp.setIconHandles(16, 16, m_hUpIcon, nullptr);
  m_btnRoot.Create(TEXT(""), kDisabledButton, none, this, 1003);
  m_btnRoot.setIcon(&m_systemImages, folderIcon, -1);
  // double taps open a folder or choose a file, so the list asks for them
  const DWORD listStyle = kListStyle | NEB_LCS_DBLCLKS | (m_request.m_bMultiple ? NEB_LCS_MULTISELECT : 0);
  m_list.Create(0, listStyle, none, this, 1004);
  m_list.setImageList(&m_systemImages);
  m_list.setMargin(2);
  m_list.enableSelChangeNotify(TRUE);
  m_list.enableBasicNotify(TRUE);
  createStatic(m_nameLabel, m_labels.m_strName, 1005);
  m_nameEdit.Create(TEXT("EDIT"), TEXT(""), kEditStyle, none, this, 1006);
  createStatic(m_typeLabel, m_labels.m_strType, 1007);
  m_typeBox.Create(TEXT("COMBOBOX"), TEXT(""), kComboStyle, none, this, 1008);
  // OK starts disabled, and OnInitDialog enables it when the request brings a file name. The ids
  // IDOK and IDCANCEL route the buttons to OnOK and OnCancel.
  m_btnOk.Create(m_request.isSave() ? m_labels.m_strSave : m_labels.m_strOpen, kDisabledButton, none, this, IDOK);
  m_btnCancel.Create(m_labels.m_strCancel, kButtonStyle, none, this, IDCANCEL);
  for (CWnd *control : {static_cast<CWnd *>(&m_folderLabel), static_cast<CWnd *>(&m_btnLookIn),
                        static_cast<CWnd *>(&m_btnUp), static_cast<CWnd *>(&m_btnRoot), static_cast<CWnd *>(&m_list),
                        static_cast<CWnd *>(&m_nameLabel), static_cast<CWnd *>(&m_nameEdit),
                        static_cast<CWnd *>(&m_typeLabel), static_cast<CWnd *>(&m_typeBox),
                        static_cast<CWnd *>(&m_btnOk), static_cast<CWnd *>(&m_btnCancel)})
    control->SendMessage(WM_SETFONT, WPARAM(HFONT(m_font)), TRUE);
}

int NEB_CFileDialog::labelWidth(const CString &text) {
  CClientDC dc(this);
  // A fresh DC holds the system font, which would give widths that do not fit the drawn labels.
  HGDIOBJ old = SelectObject(dc.GetSafeHdc(), m_font);
  const CString shown = withoutMarkers(text);
  SIZE size{};
  GetTextExtentPoint32(dc.GetSafeHdc(), shown, shown.GetLength(), &size);
  SelectObject(dc.GetSafeHdc(), old);
  return int(size.cx);
}

void NEB_CFileDialog::layout() {
  RECT rc;
  GetClientRect(&rc);
  InflateRect(&rc, -5, -5);
  // The widest of all four captions counts, so the buttons keep their width when the OK caption
  // changes.
  const int buttonWidth = std::max({labelWidth(m_labels.m_strOpen), labelWidth(m_labels.m_strOpenFolder),
                                    labelWidth(m_labels.m_strSave), labelWidth(m_labels.m_strCancel)}) + 20;
  const int textHeight = [&] {
    CClientDC dc(this);
    HGDIOBJ old = SelectObject(dc.GetSafeHdc(), m_font);
    TEXTMETRIC tm{};
    GetTextMetrics(dc.GetSafeHdc(), &tm);
    SelectObject(dc.GetSafeHdc(), old);
    return int(tm.tmHeight);
  }();
  // A text height of 13 gives (18 - 13) / 2 = 2 pixels above the label.
  const int centred = (kRowHeight - textHeight) / 2;

  // the folder row
  const int folderText = labelWidth(m_labels.m_strFolder);
  m_folderLabel.MoveWindow(rc.left, rc.top + centred, folderText + 2, textHeight);
  const int lookInLeft = rc.left + folderText + 5;
  // In a client area 240 wide, rc runs from 5 to 235: the root button takes 215..235, the up
  // button 190..210, and this one ends at 185. A very narrow dialog gives width 0, not a negative
  // one.
  m_btnLookIn.MoveWindow(lookInLeft, rc.top, std::max(0, int(rc.right) - 50 - lookInLeft), kRowHeight);
  m_btnUp.MoveWindow(rc.right - 45, rc.top, 20, kRowHeight);
  m_btnRoot.MoveWindow(rc.right - 20, rc.top, 20, kRowHeight);

  // the list
  const int listWidth = rc.right - rc.left;
  // 23 is one row and a gap of 5; 46 is two rows and two gaps. With rc from 5 to 263 the list
  // takes 28..217, the name row 222..240 and the type row 245..263.
  m_list.MoveWindow(rc.left, rc.top + 23, listWidth, std::max(0, int(rc.bottom - 46 - (rc.top + 23))));
  // Whole-number division comes first: a width of 230 gives 76 * 2 = 152.
  m_list.setTextColumnWidth(listWidth / 3 * 2);

  // the name and type rows
  const int labelsWidth = std::max(labelWidth(m_labels.m_strName), labelWidth(m_labels.m_strType));
  const int fieldLeft = rc.left + labelsWidth + 5;
  const int buttonLeft = rc.right - buttonWidth;
  const int nameTop = rc.bottom - 41, typeTop = rc.bottom - 18;
  m_nameLabel.MoveWindow(rc.left, nameTop + centred, labelsWidth, textHeight);
  m_nameEdit.MoveWindow(fieldLeft, nameTop, std::max(0, buttonLeft - 5 - fieldLeft), kRowHeight);
  m_btnOk.MoveWindow(buttonLeft, nameTop, buttonWidth, kRowHeight);
  m_typeLabel.MoveWindow(rc.left, typeTop + centred, labelsWidth, textHeight);
  // A combo box's height includes its dropped list, hence 18 + 115 = 133 for a row of 18.
  m_typeBox.MoveWindow(fieldLeft, typeTop, std::max(0, buttonLeft - 5 - fieldLeft), kRowHeight + kTypeDropHeight);
  m_btnCancel.MoveWindow(buttonLeft, typeTop, buttonWidth, kRowHeight);
}
