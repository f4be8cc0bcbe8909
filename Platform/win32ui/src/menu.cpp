// Menu handles: the item table of each menu, reading and editing by position and by
// command (a command is looked for in submenus too), MENU resources in the classic
// layout, and menus attached to windows.
#include "menu_internal.h"
#include "win32_dlg.h"
#include "win32_error.h"

#include <cstring>

// Keeps menus in one process-wide table keyed by handle and implements the Win32 menu calls on it.
// Calls take lock(), resolve a handle with menuOf or an item with locate, and then read or edit
// the item in place; Menu pointers and item references hold only while the lock does. The older
// calls build items through applyFlags, the MENUITEMINFO calls through setInfo, and resources
// through readLevel, which uses insertItem. Submenus are linked by handle, so each step down is a
// fresh lookup. modifyItem calls destroyMenuTree with the lock held, so the lock must allow the
// same thread to enter again.
bool findResourceData(HINSTANCE inst, const void *type, const void *name, bool wide, const uint8_t **data,
                      size_t *size);

namespace wm {
namespace {

// Built on first use, so it does not depend on the order of static initialisation. Callers hold
// the lock while they use the map.
std::map<HMENU, std::unique_ptr<Menu>> &menus() {
  static std::map<HMENU, std::unique_ptr<Menu>> m;
  return m;
}
// Handles are counter values, not addresses: the first is 0x20004 and each next one is 4 higher. A
// destroyed menu's value is not handed out again, so a stale handle fails its lookup.
uintptr_t g_nextMenu = 0x20000;

HMENU newMenu(bool popup) {
  Guard g(lock());
  g_nextMenu += 4;
  auto h = reinterpret_cast<HMENU>(g_nextMenu);
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  menus()[h] = std::move(m);
  return h;
}

// The item a position or command names: its menu and index. Commands are looked for
// depth first, the menu's own items before their submenus.
bool locate(HMENU h, UINT item, UINT flags, Menu *&owner, size_t &index, int depth = 0) {
  // Hands back a raw pointer, so the caller must hold the lock for as long as it uses the result.
  // On failure owner and index are left as they were.
  Menu *m = menuOf(h);
  // The depth limit ends the search when a menu has been linked into itself.
  if (!m || depth > 32) return false;
  // A position refers to this menu alone; submenus are not entered.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    owner = m;
    index = item;
    return true;
  }
  // Items are walked in order and a submenu is searched when it is reached. If the first item is a
  // popup holding command 10 and the second item is also 10, the one inside the popup is found.
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem &it = m->items[i];
    if (!it.sub && it.id == item) {
      owner = m;
      index = i;
      return true;
    }
    if (it.sub && locate(it.sub, item, flags, owner, index, depth + 1)) return true;
    // A popup answers to its own id only after its contents have been searched.
    if (it.sub && it.id == item) {
      owner = m;
      index = i;
      return true;
    }
  }
  return false;
}

// The legacy flags of AppendMenu and friends applied to an item.
void applyFlags(MenuItem &it, UINT flags, UINT_PTR idNew, const u16 *text, const void *raw) {
  // The MF_ flags share their bit values with the MFT_ and MFS_ ones, so masking is enough to
  // split them. Both fields are replaced outright; earlier state bits do not survive.
  it.type = flags & (MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_RADIOCHECK |
                     MFT_SEPARATOR | MFT_RIGHTJUSTIFY);
  it.state = flags & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(idNew);
    // For a popup idNew is the submenu's handle, and its low 32 bits double as the item's id.
    it.id = UINT(idNew);
  } else {
    it.sub = nullptr;
    it.id = UINT(idNew);
  }
  it.text.clear();
  it.bmp = nullptr;
  // raw is the caller's untyped last argument: a bitmap handle or owner-draw data, depending on
  // the flags. Text arrives separately, already converted.
  if (flags & MF_BITMAP) it.bmp = static_cast<HBITMAP>(const_cast<void *>(raw));
  else if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(raw);
  else if (!(flags & MF_SEPARATOR) && text) it.text = *text;
  // An item given no content at all becomes a separator. The test is for a null text, so an empty
  // string still makes an ordinary item.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && !text) it.type |= MFT_SEPARATOR;
}

bool insertItem(HMENU h, UINT position, UINT flags, UINT_PTR idNew, const u16 *text, const void *raw) {
  Guard g(lock());
  Menu *m = menuOf(h);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  // The submenu is checked before anything is built, so a refused call leaves the menu unchanged.
  if ((flags & MF_POPUP) && !menuOf(reinterpret_cast<HMENU>(idNew))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  MenuItem it;
  applyFlags(it, flags, idNew, text, raw);
  Menu *owner = m;
  size_t index = m->items.size();
  // UINT(-1) skips the search and appends. Otherwise owner may come back as a submenu, when the
  // command was found there, and the new item goes into that submenu in front of the one found.
  if (position != UINT(-1) && !locate(h, position, flags, owner, index)) {
    // a command that is not there appends; a position past the end too
    owner = m;
    index = m->items.size();
  }
  owner->items.insert(owner->items.begin() + long(index), std::move(it));
  return true;
}

bool modifyItem(HMENU h, UINT position, UINT flags, UINT_PTR idNew, const u16 *text, const void *raw) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(h, position, flags, owner, index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return false;
  }
  MenuItem &it = owner->items[index];
  // Remembered because applyFlags overwrites it.sub. Passing the same submenu again keeps it
  // alive, since the comparison below finds no change.
  HMENU oldSub = it.sub;
  HBITMAP checked = it.checked, unchecked = it.unchecked;
  ULONG_PTR data = it.data;
  applyFlags(it, flags, idNew, text, raw);
  it.checked = checked;
  it.unchecked = unchecked;
  if (!(flags & MF_OWNERDRAW)) it.data = data;
  // a submenu replaced by a plain item goes away, as its item did
  if (oldSub && oldSub != it.sub) destroyMenuTree(oldSub);
  return true;
}

// Shared by DeleteMenu and RemoveMenu. With destroy false the submenu stays valid and belongs to
// the caller again.
bool takeOut(HMENU h, UINT position, UINT flags, bool destroy) {
  HMENU sub = nullptr;
  {
    Guard g(lock());
    Menu *owner;
    size_t index;
    if (!locate(h, position, flags, owner, index)) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return false;
    }
    // Read before the erase, which destroys the item. The submenu itself is torn down after this
    // block has released its guard.
    sub = owner->items[index].sub;
    owner->items.erase(owner->items.begin() + long(index));
  }
  if (destroy && sub) destroyMenuTree(sub);
  return true;
}

UINT legacyState(const MenuItem &it) {
  UINT s = (it.type & ~MFT_RIGHTORDER) | it.state;
  if (it.sub) {
    Menu *sub = menuOf(it.sub);
    // The count is capped at 255 to fit the eight bits above the flags. A checked popup with 3
    // items gives 0x300 | 0x8 | MF_POPUP, which is 0x318.
    UINT count = sub ? UINT(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
    return (count << 8) | (s & 0xFF) | MF_POPUP;
  }
  return s;
}

// MENU resources: a header of two words, then items of flags, a command (not for a
// popup) and a text; MF_END closes a level. Bounded by the resource's size.
struct TemplateReader {
  const uint8_t *p, *end;
  // Once false it stays false, and later reads return 0, so a caller may read several fields and
  // test once.
  bool ok = true;
  WORD word() {
    if (end - p < 2) {
      ok = false;
      return 0;
    }
    // Words are put together from bytes, low byte first, so the data needs no alignment: 0x10 0x00
    // reads as 0x0010.
    WORD w = WORD(p[0] | p[1] << 8);
    p += 2;
    return w;
  }
  u16 text() {
    u16 s;
    for (;;) {
      WORD c = word();
      // Ends at the zero word or when the data runs out; the caller tells the two apart by ok.
      if (!ok || !c) return s;
      s.push_back(char16_t(c));
    }
  }
};

bool readLevel(TemplateReader &r, HMENU into, int depth) {
  // Limits how deep nested popups in the data can drive the recursion.
  if (depth > 16) return false;
  for (;;) {
    WORD flags = r.word();
    if (!r.ok) return false;
    bool last = flags & MF_END;
    // MF_END has the same bit value as MF_HILITE, so leaving it in would make applyFlags store the
    // last item of each level as highlighted.
    flags &= ~MF_END;
    if (flags & MF_POPUP) {
      u16 text = r.text();
      if (!r.ok) return false;
      HMENU sub = CreatePopupMenu();
      // The submenu is not linked to its parent until its whole level has been read, so a failure
      // has to destroy it here. Popups already inserted go when their parent is destroyed.
      if (!readLevel(r, sub, depth + 1)) {
        DestroyMenu(sub);
        return false;
      }
      // Appending keeps the order of the template, and from here on the submenu is destroyed along
      // with into.
      insertItem(into, UINT(-1), flags | MF_BYPOSITION, reinterpret_cast<UINT_PTR>(sub), &text, nullptr);
    } else {
      WORD id = r.word();
      u16 text = r.text();
      if (!r.ok) return false;
      // an empty MENUITEM with no command is a separator
      UINT f = flags;
      if (text.empty() && id == 0) f |= MF_SEPARATOR;
      insertItem(into, UINT(-1), f | MF_BYPOSITION, id, &text, nullptr);
    }
    if (last) return true;
  }
}

HMENU loadIndirect(const uint8_t *data, size_t size) {
  TemplateReader r{data, data + size};
  WORD version = r.word(), offset = r.word();
  // r.ok is tested first: it proves that at least 4 bytes were there, so size - 4 cannot wrap. The
  // offset counts from the end of the header.
  if (!r.ok || version != 0 || offset > size - 4) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  r.p += offset;
  HMENU m = CreateMenu();
  // Data that ends right after the header is a valid, empty menu.
  if (r.p == r.end) return m;
  // DestroyMenu also takes the popups that were attached before the failure.
  if (!readLevel(r, m, 0)) {
    DestroyMenu(m);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return m;
}

HMENU loadMenu(HINSTANCE inst, const void *name, bool wide) {
  const uint8_t *data = nullptr;
  size_t size = 0;
  // Type 4 is RT_MENU, passed as an integer in pointer form.
  if (!findResourceData(inst, reinterpret_cast<const void *>(uintptr_t(4)), name, wide, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return loadIndirect(data, size);
}

u16 textOfA(LPCSTR s) { return fromA(s); }
u16 textOfW(LPCWSTR s) { return fromW(s); }

// The item text argument of the legacy calls: a string unless the flags say otherwise.
bool isText(UINT flags) { return !(flags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)); }

template <typename MII> bool getInfo(HMENU h, UINT item, BOOL byPos, MII *info, bool wide) {
  // Two sizes are accepted: the full structure and the older one that ends before hbmpItem. Code
  // that touches hbmpItem must check which one it has, or it would reach past the caller's memory.
  if (!info || (info->cbSize != sizeof(MII) && info->cbSize != offsetof(MII, hbmpItem))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, owner, index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return false;
  }
  const MenuItem &it = owner->items[index];
  UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type | (it.bmp && (mask & MIIM_TYPE) ? MFT_BITMAP : 0);
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked;
    info->hbmpUnchecked = it.unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if ((mask & MIIM_BITMAP) && info->cbSize == sizeof(MII)) info->hbmpItem = it.bmp;
  if (mask & (MIIM_STRING | MIIM_TYPE)) {
    // Separators and owner-drawn items have no text to report. A bitmap item counts as non-textual
    // only under MIIM_TYPE, which returns the bitmap in dwTypeData instead.
    bool textual = !(it.type & (MFT_SEPARATOR | MFT_OWNERDRAW)) && !((mask & MIIM_TYPE) && it.bmp);
    if ((mask & MIIM_TYPE) && !textual) {
      if (it.bmp) info->dwTypeData = reinterpret_cast<decltype(info->dwTypeData)>(it.bmp);
      return true;
    }
    // The length is in the caller's units, UTF-16 units or converted bytes, without the
    // terminator.
    int len = wide ? int(it.text.size()) : int(toA(it.text).size());
    if (info->dwTypeData && info->cch) {
      if (wide) copyOut(it.text, reinterpret_cast<LPWSTR>(info->dwTypeData), int(info->cch));
      else copyOut(it.text, reinterpret_cast<LPSTR>(info->dwTypeData), int(info->cch));
      // Reports what fitted: a 6-character text with cch 4 comes back as 3. With no buffer the
      // full length is given, so a caller must add one for the terminator.
      info->cch = UINT(std::min(len, int(info->cch) - 1));
    } else {
      info->cch = UINT(len);
    }
  }
  return true;
}

template <typename MII> bool setInfo(MenuItem &it, const MII *info, bool wide) {
  UINT mask = info->fMask;
  // MIIM_TYPE sets type and content together, with fType deciding whether dwTypeData is a bitmap
  // handle or a string.
  if (mask & MIIM_TYPE) {
    it.type = info->fType & ~MFT_BITMAP;
    it.bmp = nullptr;
    if (info->fType & MFT_BITMAP) it.bmp = reinterpret_cast<HBITMAP>(info->dwTypeData);
    else if (!(info->fType & (MFT_SEPARATOR | MFT_OWNERDRAW)))
      it.text = wide ? fromW(reinterpret_cast<LPCWSTR>(info->dwTypeData))
                     : fromA(reinterpret_cast<LPCSTR>(info->dwTypeData));
  }
  if (mask & MIIM_FTYPE) it.type = info->fType & ~MFT_BITMAP;
  if (mask & MIIM_STRING)
    it.text = wide ? fromW(reinterpret_cast<LPCWSTR>(info->dwTypeData))
                   : fromA(reinterpret_cast<LPCSTR>(info->dwTypeData));
  if (mask & MIIM_STATE) it.state = info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_SUBMENU) {
    // May return false after earlier fields have been changed, so callers pass a copy or an item
    // that is not yet in a menu.
    if (info->hSubMenu && !menuOf(info->hSubMenu)) return false;
    it.sub = info->hSubMenu;
  }
  if (mask & MIIM_CHECKMARKS) {
    it.checked = info->hbmpChecked;
    it.unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it.data = info->dwItemData;
  if ((mask & MIIM_BITMAP) && info->cbSize == sizeof(MII)) it.bmp = info->hbmpItem;
  return true;
}

template <typename MII> BOOL setItemInfo(HMENU h, UINT item, BOOL byPos, const MII *info, bool wide) {
  if (!info || (info->cbSize != sizeof(MII) && info->cbSize != offsetof(MII, hbmpItem))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, owner, index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // Edited as a copy so that a refused submenu leaves the stored item untouched.
  MenuItem copy = owner->items[index];
  if (!setInfo(copy, info, wide)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  owner->items[index] = std::move(copy);
  return TRUE;
}

template <typename MII> BOOL insertItemInfo(HMENU h, UINT item, BOOL byPos, const MII *info, bool wide) {
  if (!info || (info->cbSize != sizeof(MII) && info->cbSize != offsetof(MII, hbmpItem))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(lock());
  Menu *m = menuOf(h);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Fields that the mask does not name keep the defaults of a new MenuItem.
  MenuItem it;
  if (!setInfo(it, info, wide)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Menu *owner = m;
  size_t index = m->items.size();
  // An item that is not found means append to h. A command found in a submenu places the new item
  // in that submenu.
  if (!locate(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, owner, index)) {
    owner = m;
    index = m->items.size();
  }
  owner->items.insert(owner->items.begin() + long(index), std::move(it));
  return TRUE;
}
} // namespace

// Returns null for an unknown or destroyed handle. The caller holds the lock, and the pointer dies
// with the menu's table entry.
Menu *menuOf(HMENU h) {
  auto it = menus().find(h);
  return it == menus().end() ? nullptr : it->second.get();
}

void destroyMenuTree(HMENU h) {
  // The child handles are collected and the menu erased before the recursion, so a menu reachable
  // from itself is already gone when met again and the recursion stops. An unknown handle is
  // ignored.
  std::vector<HMENU> subs;
  {
    Guard g(lock());
    auto it = menus().find(h);
    if (it == menus().end()) return;
    for (const MenuItem &i : it->second->items)
      if (i.sub) subs.push_back(i.sub);
    menus().erase(it);
  }
  for (HMENU s : subs) destroyMenuTree(s);
}

// Copies the item out, so the caller can use it after the lock is released.
bool itemAt(HMENU h, size_t index, MenuItem &out) {
  Guard g(lock());
  Menu *m = menuOf(h);
  if (!m || index >= m->items.size()) return false;
  out = m->items[index];
  return true;
}

// An unknown handle counts as empty here, whereas GetMenuItemCount returns -1 for it.
size_t itemCount(HMENU h) {
  Guard g(lock());
  Menu *m = menuOf(h);
  return m ? m->items.size() : 0;
}

// The field is cleared under the lock, so a second call finds nothing to destroy. For a WS_CHILD
// window the value is not destroyed as a menu; Win32 uses it there for the control's id.
void destroyMenuOf(Wnd *w) {
  HMENU m;
  {
    Guard g(lock());
    m = w->menu;
    w->menu = nullptr;
  }
  if (m && !(w->style & WS_CHILD)) destroyMenuTree(m);
}

} // namespace wm

using namespace wm;

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }
BOOL DestroyMenu(HMENU menu) {
  {
    Guard g(lock());
    // Checked here because destroyMenuTree says nothing about an unknown handle. Submenus are
    // destroyed too.
    if (!menuOf(menu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
  }
  destroyMenuTree(menu);
  return TRUE;
}
BOOL IsMenu(HMENU menu) {
  Guard g(lock());
  return menuOf(menu) != nullptr;
}
HMENU LoadMenuA(HINSTANCE inst, LPCSTR name) { return loadMenu(inst, name, false); }
HMENU LoadMenuW(HINSTANCE inst, LPCWSTR name) { return loadMenu(inst, name, true); }
// Template text is UTF-16 in either case, so both variants read the same layout.
HMENU LoadMenuIndirectA(const void *tmpl) { return LoadMenuIndirectW(tmpl); }
HMENU LoadMenuIndirectW(const void *tmpl) {
  // a template in memory carries no size: its own end marks bound what is read
  return tmpl ? loadIndirect(static_cast<const uint8_t *>(tmpl), 1u << 20) : nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNew, LPCSTR item) {
  // The last argument is decoded only when the flags make it a string; otherwise it is a bitmap
  // handle or owner-draw data and must not be read as text. It is passed on raw as well, for
  // applyFlags to choose. The insert and modify calls below work the same way.
  u16 t = isText(flags) && item ? textOfA(item) : u16();
  return insertItem(menu, UINT(-1), flags | MF_BYPOSITION, idNew, isText(flags) && item ? &t : nullptr, item);
}
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNew, LPCWSTR item) {
  u16 t = isText(flags) && item ? textOfW(item) : u16();
  return insertItem(menu, UINT(-1), flags | MF_BYPOSITION, idNew, isText(flags) && item ? &t : nullptr, item);
}
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCSTR item) {
  u16 t = isText(flags) && item ? textOfA(item) : u16();
  return insertItem(menu, position, flags, idNew, isText(flags) && item ? &t : nullptr, item);
}
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCWSTR item) {
  u16 t = isText(flags) && item ? textOfW(item) : u16();
  return insertItem(menu, position, flags, idNew, isText(flags) && item ? &t : nullptr, item);
}
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCSTR item) {
  u16 t = isText(flags) && item ? textOfA(item) : u16();
  return modifyItem(menu, position, flags, idNew, isText(flags) && item ? &t : nullptr, item);
}
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCWSTR item) {
  u16 t = isText(flags) && item ? textOfW(item) : u16();
  return modifyItem(menu, position, flags, idNew, isText(flags) && item ? &t : nullptr, item);
}
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return takeOut(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return takeOut(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) {
  Guard g(lock());
  Menu *m = menuOf(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return int(m->items.size());
}
UINT GetMenuItemID(HMENU menu, int pos) {
  Guard g(lock());
  Menu *m = menuOf(menu);
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return UINT(-1);
  const MenuItem &it = m->items[size_t(pos)];
  // A popup has no command, and its stored id is only part of the submenu's handle, so -1 is
  // returned.
  return it.sub ? UINT(-1) : it.id;
}
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(menu, item, flags, owner, index)) return UINT(-1);
  return legacyState(owner->items[index]);
}
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int max, UINT flags) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(menu, item, flags, owner, index)) return 0;
  std::string a = toA(owner->items[index].text);
  // A null buffer or a size of 0 or less asks for the length alone, without the terminator.
  if (!text || max <= 0) return int(a.size());
  return copyOut(owner->items[index].text, text, max);
}
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int max, UINT flags) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(menu, item, flags, owner, index)) return 0;
  if (!text || max <= 0) return int(owner->items[index].text.size());
  return copyOut(owner->items[index].text, text, max);
}
HMENU GetSubMenu(HMENU menu, int pos) {
  Guard g(lock());
  Menu *m = menuOf(menu);
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return nullptr;
  return m->items[size_t(pos)].sub;
}
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  // The one argument carries both the way to look up the item and the new check state.
  if (!locate(menu, item, check, owner, index)) return DWORD(-1);
  MenuItem &it = owner->items[index];
  DWORD old = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  // -1 means no such item, which keeps it apart from 0, the answer for an item that was enabled.
  if (!locate(menu, item, enable, owner, index)) return BOOL(-1);
  MenuItem &it = owner->items[index];
  BOOL old = BOOL(it.state & MFS_GRAYED);
  it.state = (it.state & ~MFS_GRAYED) | (enable & MFS_GRAYED);
  return old;
}
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  // the range lies in the menu that holds the checked item
  if (!locate(menu, check, flags, owner, index)) return FALSE;
  bool byPos = flags & MF_BYPOSITION;
  for (size_t i = 0; i < owner->items.size(); ++i) {
    MenuItem &it = owner->items[i];
    UINT key = byPos ? UINT(i) : it.id;
    // The range includes both ends, and popups are left alone. With first 10, last 12 and check
    // 11, items 10 and 12 are cleared and 11 gets the radio mark. If check lies outside the range,
    // nothing is checked.
    if (key < first || key > last || it.sub) continue;
    if (i == index) {
      it.state |= MFS_CHECKED;
      it.type |= MFT_RADIOCHECK;
    } else {
      it.state &= ~MFS_CHECKED;
    }
  }
  return TRUE;
}
BOOL HiliteMenuItem(HWND, HMENU menu, UINT item, UINT hilite) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(menu, item, hilite, owner, index)) return FALSE;
  MenuItem &it = owner->items[index];
  it.state = (it.state & ~MF_HILITE) | (hilite & MF_HILITE);
  return TRUE;
}
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPos) {
  Guard g(lock());
  Menu *m = menuOf(menu);
  if (!m) return FALSE;
  // Clearing all items first keeps at most one default per menu; UINT(-1) then returns with none
  // set.
  for (MenuItem &it : m->items) it.state &= ~MFS_DEFAULT;
  if (item == UINT(-1)) return TRUE;
  Menu *owner;
  size_t index;
  // A command that turns up in a submenu is refused, since the default belongs to this menu's own
  // items.
  if (!locate(menu, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, owner, index) || owner != m) return FALSE;
  m->items[index].state |= MFS_DEFAULT;
  return TRUE;
}
UINT GetMenuDefaultItem(HMENU menu, UINT byPos, UINT) {
  Guard g(lock());
  Menu *m = menuOf(menu);
  if (!m) return UINT(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_DEFAULT) return byPos ? UINT(i) : m->items[i].id;
  return UINT(-1);
}
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  Guard g(lock());
  Menu *owner;
  size_t index;
  if (!locate(menu, position, flags, owner, index)) return FALSE;
  owner->items[index].checked = checked;
  owner->items[index].unchecked = unchecked;
  return TRUE;
}
LONG GetMenuCheckMarkDimensions() {
  // The low word is the width and the high word the height.
  return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  return getInfo(menu, item, byPosition, info, false);
}
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  return getInfo(menu, item, byPosition, info, true);
}
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  return setItemInfo(menu, item, byPosition, info, false);
}
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  return setItemInfo(menu, item, byPosition, info, true);
}
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  return insertItemInfo(menu, item, byPosition, info, false);
}
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  return insertItemInfo(menu, item, byPosition, info, true);
}

HMENU GetMenu(HWND hwnd) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  // A child window reports no menu, in line with SetMenu, which refuses one.
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}
BOOL SetMenu(HWND hwnd, HMENU menu) {
  Guard g(lock());
  Wnd *w = get(hwnd);
  if (!w || (w->style & WS_CHILD)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A null menu is accepted and detaches the current one.
  if (menu && !menuOf(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // the menu that was attached stays the caller's
  w->menu = menu;
  return TRUE;
}
// Draws nothing; the result only says whether the window exists.
BOOL DrawMenuBar(HWND hwnd) { return IsWindow(hwnd); }
