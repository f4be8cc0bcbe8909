// Where the command bar puts its items (at the menu font's height T = 13), and how each
// kind looks.
#include "CmdBarTest.h"

using namespace cmdbartest;

namespace {

// Adds what the geometry tests depend on: the real font height, which their fixed numbers assume
// to be 13, and a list of three coloured images. The tests read the rectangles straight from the
// control's context.
class CmdBarLayout : public CmdBarTest {
protected:
  int fontHeight(HWND h) {
    C32ControlContext *c = ctx(h);
    // Measured in the control's own memory DC with the font it draws with. The previous font is
    // selected back, so the control finds its DC unchanged.
    HGDIOBJ old = SelectObject(c->memDC, c->font);
    TEXTMETRICA tm{};
    GetTextMetricsA(c->memDC, &tm);
    SelectObject(c->memDC, old);
    return tm.tmHeight;
  }
  HIMAGELIST images() {
    // three 16 x 16 images: red, green, blue squares with a transparent border
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
    // The order gives the image indexes: 0 red, 1 green, 2 blue. The caller destroys the returned
    // list.
    const COLORREF colors[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200)};
    for (COLORREF col : colors) {
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
      // made from that would have no colours.
      HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
      ReleaseDC(nullptr, screen);
      HGDIOBJ old = SelectObject(dc, bmp);
      RECT all{0, 0, 16, 16}, inner{2, 2, 14, 14};
      HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255)), fill = CreateSolidBrush(col);
      FillRect(dc, &all, magenta);
      FillRect(dc, &inner, fill);
      // FillRect takes the brushes directly, without selecting them, so they can be deleted as
      // soon as both fills are done.
      DeleteObject(magenta);
      DeleteObject(fill);
      // The bitmap has to be out of the DC before the image list reads it. Magenta becomes the
      // transparent part, a border two pixels wide; the list copies the pixels, so the bitmap can
      // then be deleted.
      SelectObject(dc, old);
      DeleteDC(dc);
      ImageList_AddMasked(list, bmp, RGB(255, 0, 255));
      DeleteObject(bmp);
    }
    return list;
  }
};

TEST_F(CmdBarLayout, PopupGeometry) {
  HWND owner = makeOwner();
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "&Open\tCtrl+O");
  AppendMenuA(menu, MF_STRING, 2, "Close");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, 3, "Exit");
  // The menu is handed over as the creation parameter, not as the window's menu. The size is zero
  // because the control works out its own from the items.
  HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                               GetModuleHandleA(nullptr), menu);
  ASSERT_EQ(fontHeight(popup), 13);
  C32ControlContext *c = ctx(popup);
  // The last pixel column. An item's right edge at R - 1 leaves two pixels free, the same as its
  // left edge at 2.
  const int R = c->width - 1;
  const RECT &a = c->items[0].rcItem, &b = c->items[1].rcItem, &sep = c->items[2].rcItem, &d = c->items[3].rcItem;
  // With all text items 22 high the column runs: first item 2 to 24, second 26 to 48, separator 50
  // to 51, last 53 to 75, and the popup is 77 high. The gap is two pixels everywhere.
  EXPECT_EQ(a.bottom - a.top, 22);
  EXPECT_EQ(a.top, 2);
  EXPECT_EQ(b.top - a.bottom, 2);
  EXPECT_EQ(a.left, 2);
  EXPECT_EQ(a.right, R - 1);
  // The image column runs from 3 to 23 and the text begins at 33. The separator also begins at 33,
  // so its line stays clear of the image column.
  EXPECT_EQ(c->items[0].rcText.left, 33);
  // Room for a submenu arrow is kept at the right although this item opens none, so the texts line
  // up with those of items that do.
  EXPECT_EQ(c->items[0].rcArrowPart.right, R - 20);
  EXPECT_EQ(c->items[0].rcImage.left, 3);
  EXPECT_EQ(c->items[0].rcImage.right - c->items[0].rcImage.left, 20);
  EXPECT_EQ(sep.top, b.bottom + 2);
  EXPECT_EQ(sep.bottom - sep.top, 1);
  EXPECT_EQ(sep.left, 33);
  EXPECT_EQ(d.top, sep.bottom + 2);
  EXPECT_EQ(c->height, d.bottom + 2);
  DestroyWindow(popup);
  // a popup of break items only is two pixels high
  HMENU breaks = CreatePopupMenu();
  AppendMenuA(breaks, MF_STRING | MF_MENUBREAK, 1, "a");
  AppendMenuA(breaks, MF_STRING | MF_MENUBARBREAK, 2, "b");
  popup = CreateWindowExA(WS_EX_TOOLWINDOW, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                          GetModuleHandleA(nullptr), breaks);
  EXPECT_EQ(ctx(popup)->height, 2);
  DestroyWindow(popup);
  DestroyMenu(breaks);
  DestroyMenu(menu);
}

// Checks a bar of two buttons with 16-pixel images, then takes the image list away and checks that
// the same buttons are laid out again without it.
TEST_F(CmdBarLayout, ButtonBarGeometry) {
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 400, 30);
  HIMAGELIST list = images();
  SendMessageA(bar, C32M_SETIMAGELIST, WPARAM(list), 0);
  addButton(bar, "", 1, 0, 0);     // image only
  addButton(bar, "Text", 2, 0, 1); // image and text
  C32ControlContext *c = ctx(bar);
  ASSERT_EQ(fontHeight(bar), 13);
  // The row is as high as the taller of image and text: 16 + 2 + 4 = 22, so items run from 2 to
  // 24, and with 1 above and 3 below the bar is 26 high.
  EXPECT_EQ(c->height, 26);
  EXPECT_EQ(c->band.top, 1);
  EXPECT_EQ(c->band.bottom, 26);
  EXPECT_EQ(c->items[0].rcItem.top, 2);
  EXPECT_EQ(c->items[0].rcItem.bottom, 24);
  EXPECT_EQ(c->items[0].rcItem.left, 7);
  // An image without text makes a button 23 pixels wide, here from 7 to 30. The next one starts at
  // 30; there is no gap between buttons.
  EXPECT_EQ(c->items[0].rcItem.right - c->items[0].rcItem.left, 2 + 1 + 16 + 3 + 1);
  EXPECT_EQ(c->items[1].rcItem.left, c->items[0].rcItem.right);
  SIZE size{};
  // The reply comes back through the SIZE passed in the last argument and has to agree with the
  // context's own width.
  SendMessageA(bar, C32M_GETSIZE, 0, LPARAM(&size));
  EXPECT_EQ(size.cx, c->width);
  EXPECT_EQ(size.cy, 26);
  // without an image list no image rectangles are laid out
  SendMessageA(bar, C32M_SETIMAGELIST, 0, 0);
  EXPECT_TRUE(IsRectEmpty(&c->items[0].rcImage));
  EXPECT_EQ(c->height, 23); // content max(T, 0) + 2 + 4 = 19, band to 19 + 1 + 3
  DestroyWindow(bar);
  ImageList_Destroy(list);
}

TEST_F(CmdBarLayout, SpringTakesTheSpareWidth) {
  HWND owner = makeOwner();
  // at index 0 without text: the row goes to the right edge
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 300, 30);
  // The mask names the fields that count. The structure is reused further down with more fields,
  // and once with the spring switched off.
  C32BUTTONINFO spring{};
  spring.mask = C32BIF_SPRING | C32BIF_COMMAND;
  spring.spring = 1;
  SendMessageA(bar, C32M_INSERTBUTTON, WPARAM(-1), LPARAM(&spring));
  addButton(bar, "Right", 2);
  C32ControlContext *c = ctx(bar);
  EXPECT_EQ(c->width, 300);
  EXPECT_EQ(c->band.right, 300 - 3);
  // The band ends 3 pixels before the bar's edge and the last button 6 before that: 300, 297, 291.
  // The spring in front of it has taken up the rest.
  EXPECT_EQ(c->items[1].rcItem.right, 300 - 3 - 6);
  // narrower than the content: the spring's texts give up their width, no more
  HWND narrow = makeBar(owner, false, nullptr, 0, 40, 40, 30);
  spring.mask |= C32BIF_TEXT | C32BIF_TEXT2;
  spring.text = const_cast<char *>("Spring");
  spring.text2 = const_cast<char *>("Bold");
  SendMessageA(narrow, C32M_INSERTBUTTON, WPARAM(-1), LPARAM(&spring));
  addButton(narrow, "After", 3);
  C32ControlContext *n = ctx(narrow);
  const C32ITEM &s = n->items[0];
  // a twin without the spring gives the natural widths
  HWND twin = makeBar(owner, false, nullptr, 0, 80, 40, 30);
  // The same record with the spring off, so both bars hold equal texts and differ in this one
  // property. The twin then tells how wide the texts are when nothing squeezes them.
  spring.spring = 0;
  SendMessageA(twin, C32M_INSERTBUTTON, WPARAM(-1), LPARAM(&spring));
  addButton(twin, "After", 3);
  C32ControlContext *t = ctx(twin);
  const int tw = t->items[0].rcText.right - t->items[0].rcText.left;
  const int bw = t->items[0].rcText2.right - t->items[0].rcText2.left;
  // A precondition for what follows: even without both texts the content is wider than the 40
  // pixels available, so the spring has to give up all of their width. If it fitted, the spring
  // would shrink less and the equalities below would not hold.
  ASSERT_GT(t->width - tw - bw, 40);
  // For example, a natural width of 200 with texts of 40 and 30 leaves 130, still more than the
  // window's 40.
  EXPECT_EQ(n->width, t->width - tw - bw); // the texts give up their width, no more
  EXPECT_EQ(s.rcItem.right, t->items[0].rcItem.right - tw - bw);
  EXPECT_EQ(s.rcText.left, s.rcText2.left); // the text's left stops at the bold text's left
  EXPECT_EQ(n->items[1].rcItem.left, s.rcItem.right);
  DestroyWindow(twin);
  DestroyWindow(narrow);
  DestroyWindow(bar);
}

TEST_F(CmdBarLayout, MenuBarGeometry) {
  HWND owner = makeOwner();
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "&File");
  AppendMenuA(menu, MF_STRING, 2, "&Edit");
  // The bar is offered 300 pixels, yet its layout ends with the last item; without a spring
  // nothing stretches it.
  HWND bar = makeBar(owner, true, menu, 0, 0, 300, 20);
  C32ControlContext *c = ctx(bar);
  EXPECT_EQ(c->items[0].rcItem.left, 3);
  EXPECT_EQ(c->items[0].rcItem.top, 2);
  // The text begins 7 pixels inside its item, at 10, and 3 below the item's top, at 5.
  EXPECT_EQ(c->items[0].rcText.left, 3 + 6 + 1);
  EXPECT_EQ(c->items[0].rcText.top, 2 + 2 + 1);
  EXPECT_EQ(c->items[1].rcItem.left, c->items[0].rcItem.right);
  // Adds up from the top: the text starts at 5, is 13 high and ends at 18, and 2 + 1 + 2 below it
  // make 23.
  EXPECT_EQ(c->height, 2 + 2 + 1 + 13 + 2 + 1 + 2);
  EXPECT_EQ(c->width, c->items[1].rcItem.right);
  DestroyWindow(bar);
  DestroyMenu(menu);
}

// Goldens: each drawn through WM_PRINTCLIENT into a bitmap of the window's size.
uihost::Image printed(HWND h) {
  C32ControlContext *c = ctx(h);
  RECT r;
  GetClientRect(h, &r);
  const int cx = r.right, cy = r.bottom;
  // A popup's window must match its layout exactly. A bar is exempt, since its window may be
  // larger than the items need.
  EXPECT_TRUE(c->isBar || (cx == c->width && cy == c->height));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, cx, cy);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  // The control paints itself into the given DC, so the picture does not depend on the window
  // being visible or uncovered.
  SendMessageA(h, WM_PRINTCLIENT, WPARAM(dc), 0);
  uihost::Image img;
  img.width = cx;
  img.height = cy;
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      // GetPixel returns red in the lowest byte; the image wants it in the highest. Pixels are
      // appended row by row from the top.
      const COLORREF p = GetPixel(dc, x, y);
      img.pixels.push_back(uint32_t(GetRValue(p)) << 16 | uint32_t(GetGValue(p)) << 8 | GetBValue(p));
    }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return img;
}

// Puts a check mark, a radio mark, icons, a grayed item, a separator, a hot item and a submenu
// into one picture.
TEST_F(CmdBarLayout, PopupGolden) {
  HWND owner = makeOwner();
  HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 50, "Inner");
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 1, "&Checked\tCtrl+K");
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 2, "&Radio");
  AppendMenuA(menu, MF_STRING, 3, "&Icon");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 4, "&Disabled");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, 5, "&Hot item");
  AppendMenuA(menu, MF_POPUP, UINT_PTR(sub), "&Submenu");
  // The radio look is set through the item's type. TRUE makes the lookup go by position, so 1 is
  // the second item, "&Radio", not the command with id 1.
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE;
  mi.fType = MFT_RADIOCHECK;
  SetMenuItemInfoA(menu, 1, TRUE, &mi);
  HICON icon = makeIcon(RGB(0, 90, 200));
  // Icons are registered by command id and not with this popup, so they would outlast it. The loop
  // at the end takes them out again before the icon handle is destroyed.
  SetNEBCmdBarCommandIcon(3, icon);
  SetNEBCmdBarCommandIcon(4, icon);
  SetNEBCmdBarCommandIcon(1, icon); // a checked item with an icon shows the icon, not the tick
  HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, NEBCMDBAR32_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                               GetModuleHandleA(nullptr), menu);
  SendMessageA(popup, C32M_SETPOSITION, 0, MAKELPARAM(10, 10));
  SendMessageA(popup, C32M_SETPARENTBAR, WPARAM(owner), 30); // an open top edge, as under a bar button
  C32ControlContext *c = ctx(popup);
  // Written straight into the context instead of moving a mouse. Counting the separator, index 5
  // is "&Hot item".
  c->hotItem = 5;
  c->hotState = C32HS_SELECTED;
  uitest::expectGolden(printed(popup), "cmdbar_popup", true);
  // Cuts the link to the parent bar before the window is destroyed, so the popup goes down as one
  // that stands alone.
  c->parentBar = nullptr;
  DestroyWindow(popup);
  // Destroying a menu also destroys the submenus attached to it, so sub needs no call of its own.
  DestroyMenu(menu);
  for (int id : {1, 3, 4}) SetNEBCmdBarCommandIcon(id, nullptr);
  DestroyIcon(icon);
}

TEST_F(CmdBarLayout, MenuBarGoldens) {
  HWND owner = makeOwner();
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "&File");
  AppendMenuA(menu, MF_STRING, 2, "&Edit");
  AppendMenuA(menu, MF_STRING, 3, "&View");
  HWND bar = makeBar(owner, true, menu, 0, 0, 200, 20);
  C32ControlContext *c = ctx(bar);
  // Index 1 is "&Edit". One bar serves for both pictures; the state in the context is changed
  // between them and reset before the window goes.
  c->hotItem = 1;
  c->hotState = C32HS_HOT;
  uitest::expectGolden(printed(bar), "cmdbar_menubar_hot", true);
  c->hotState = C32HS_OPEN;
  uitest::expectGolden(printed(bar), "cmdbar_menubar_open", true);
  c->hotItem = -1;
  c->hotState = C32HS_NONE;
  DestroyWindow(bar);
  DestroyMenu(menu);
}

TEST_F(CmdBarLayout, ButtonBarGoldens) {
  HWND owner = makeOwner();
  HWND bar = makeBar(owner, false, nullptr, 0, 0, 520, 30);
  HIMAGELIST list = images();
  SendMessageA(bar, C32M_SETIMAGELIST, WPARAM(list), 0);
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 60, "x");
  addButton(bar, "Hot", 1, 0, 0);
  addButton(bar, "Pressed", 2, 0, 1);
  addButton(bar, "Out", 3, 0, 2);
  C32BUTTONINFO bi{};
  bi.mask = C32BIF_CHECKED;
  bi.checked = 1;
  // addButton's result is the button's index, which is what this message expects. The checked
  // state is set afterwards as a change to an existing button.
  SendMessageA(bar, C32M_SETBUTTON, WPARAM(addButton(bar, "Checked", 4, 0, 0)), LPARAM(&bi));
  // Has both a command and a menu, while the next button has a menu and command 0. This is the
  // difference between the split and the plain drop-down picture.
  addButton(bar, "Split", 5, 0, 1, nullptr, sub);
  addButton(bar, "Drop", 0, 0, -1, nullptr, sub);
  C32BUTTONINFO sep{};
  sep.mask = C32BIF_SEPARATOR;
  sep.separator = 1;
  SendMessageA(bar, C32M_INSERTBUTTON, WPARAM(-1), LPARAM(&sep));
  // The record still holds checked = 1 from before, but the mask no longer names it, so this
  // button is disabled and not checked.
  bi.mask = C32BIF_ENABLED;
  bi.enabled = 0;
  SendMessageA(bar, C32M_SETBUTTON, WPARAM(addButton(bar, "Off", 6, 0, 2)), LPARAM(&bi));
  // The enabled field is still 0, so the button is disabled and inert at once.
  bi.mask = C32BIF_ENABLED | C32BIF_INERT;
  bi.inert = 1;
  SendMessageA(bar, C32M_SETBUTTON, WPARAM(addButton(bar, "Inert", 7, 0, 0)), LPARAM(&bi));
  C32BUTTONINFO spring{};
  spring.mask = C32BIF_SPRING;
  spring.spring = 1;
  SendMessageA(bar, C32M_INSERTBUTTON, WPARAM(-1), LPARAM(&spring));
  addButton(bar, "End", 8);
  C32ControlContext *c = ctx(bar);
  // The spring before the last button stretches the bar to the window's full width, which the
  // pictures rely on.
  EXPECT_EQ(c->width, 520);
  // One bar is drawn five times with a different button and state. Items 4 and 5 are "Split" and
  // "Drop"; the separator comes after them and does not shift the numbers.
  struct Shot {
    int item, state;
    const char *name;
  } shots[] = {{0, C32HS_HOT, "cmdbar_buttons_hot"},
               {1, C32HS_PRESSED, "cmdbar_buttons_pressed"},
               {2, C32HS_PRESSEDOUT, "cmdbar_buttons_pressedout"},
               {4, C32HS_HOT, "cmdbar_buttons_split_hot"},
               {5, C32HS_OPEN, "cmdbar_buttons_drop_open"}};
  for (const Shot &s : shots) {
    c->hotItem = s.item;
    c->hotState = s.state;
    uitest::expectGolden(printed(bar), s.name, true);
  }
  // Back to the idle state before the corner check, so the last picture has no highlighted button.
  c->hotItem = -1;
  c->hotState = C32HS_NONE;
  // the band's softened corners: the band's top colour averaged with the outer diagonal pixel
  uihost::Image img = printed(bar);
  const RECT &band = c->band;
  COLORREF C[17];
  C32CopyColors(C);
  auto avg = [](uint32_t a, uint32_t b) {
    uint32_t out = 0;
    // Averages red, green and blue separately, so a carry cannot run into the next channel, and
    // rounds down: 0xF0 and 0x81 give 369 / 2 = 184, which is 0xB8.
    for (int shift : {0, 8, 16}) out |= (((a >> shift & 0xFF) + (b >> shift & 0xFF)) >> 1) << shift;
    return out;
  };
  // The palette entry is a COLORREF, so its channels are swapped to the order of the image before
  // comparing.
  const uint32_t top = uint32_t(GetRValue(C[7])) << 16 | uint32_t(GetGValue(C[7])) << 8 | GetBValue(C[7]);
  // The softened pixel is one column in from the left edge, mixed with the neighbour up and to the
  // left, outside the band. On the right, right - 3 is mixed with its neighbour up and to the
  // right in the same way.
  EXPECT_EQ(img.at(band.left + 1, band.top), avg(top, img.at(band.left, band.top - 1)));
  EXPECT_EQ(img.at(band.right - 3, band.top), avg(top, img.at(band.right - 2, band.top - 1)));
  EXPECT_EQ(img.at(band.left + 3, band.top), top); // inside the rounding nothing is softened
  DestroyWindow(bar);
  ImageList_Destroy(list);
  // This menu was attached to buttons and not to another menu, so the test destroys it itself,
  // after the bar that used it.
  DestroyMenu(sub);
}

} // namespace
