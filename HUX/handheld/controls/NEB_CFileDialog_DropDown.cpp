// NEB_CFileDialog: the drop-down under the Look-in button with the chain of folders from the
// highest one the dialog may show down to the current one.
#include "NEB_CFileDialog.h"

#include "shellapi.h"

#include <algorithm>
#include <deque>

namespace {
// Shows a popup tree of the current folder and its ancestors, and enters the folder picked from
// it. openDropDown creates the popup, fills it and then places it, since its size depends on its
// content. While it is open its notifications arrive at onDropDownNotify. A choice and a loss of
// focus both post m_nDirBrowseCancel instead of closing directly, so the popup is not destroyed
// inside its own notification.
const DWORD kDropDownStyle = 0x80801800; // popup, bordered, compact, selection kept
const UINT kDropDownNotify = 0x43;       // plain, keys and taps on items
const int kActionKey = 134;
} // namespace

void NEB_CFileDialog::OnLookIn() {
  if (!m_pDropDown) openDropDown();
}

void NEB_CFileDialog::openDropDown() {
  m_pDropDown = std::make_unique<NEB_CMultiCtrl>();
  if (!m_pDropDown->Create(0, kDropDownStyle, RECT{0, 0, 0, 0}, this, 1009)) {
    m_pDropDown.reset();
    // Without a popup, no cancel message would come to release the toggle button.
    m_btnLookIn.setToggleState(0);
    return;
  }
  m_pDropDown->SendMessage(WM_SETFONT, WPARAM(HFONT(m_font)), FALSE);
  m_pDropDown->setImageList(&m_systemImages, 0);
  m_pDropDown->setNotifyFlags(kDropDownNotify);
  const int current = fillDropDown();
  placeDropDown();
  m_pDropDown->ShowWindow(SW_SHOW);
  ::SetForegroundWindow(m_pDropDown->m_hWnd);
  m_pDropDown->SetFocus();
  NEB_MCItemInfo state;
  state.mask = NEB_MCIF_STATE;
  state.stateMask = NEB_MCIS_SELECTED | NEB_MCIS_FOCUSED;
  state.state = NEB_MCIS_SELECTED | NEB_MCIS_FOCUSED;
  m_pDropDown->setItem(current, state);
}

// The item of the current folder, the last of the chain.
int NEB_CFileDialog::fillDropDown() {
  std::deque<CString> chain;
  // Walks upwards and stops at the first folder that is not allowed. With documents in "/docs" and
  // the current folder "/docs/a/b", the chain is "/docs", "/docs/a", "/docs/a/b".
  for (CString folder = m_strFolder; !folder.IsEmpty() && isAllowed(folder); folder = cefolders::parentOf(folder))
    chain.push_front(folder);
  int parent = NEB_MCI_ROOT;
  for (const CString &folder : chain) {
    SHFILEINFO info{};
    SHGetFileInfo(folder, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON);
    NEB_MCItemInfo item;
    item.mask = NEB_MCIF_TEXT | NEB_MCIF_IMAGE | NEB_MCIF_KEYTEXT;
    item.text = info.szDisplayName;
    item.image = info.iIcon;
    // The item shows the shell's display name, so the real path travels as key text for
    // chooseFromDropDown to read back.
    item.keyText = folder;
    const int inserted = m_pDropDown->insertItem(item, parent, NEB_MCI_LAST);
    // A parent is expanded once it has its child, which leaves the whole chain visible.
    if (parent != NEB_MCI_ROOT) m_pDropDown->expand(parent, 0);
    parent = inserted;
  }
  // 0 stands for no item when the chain is empty; chooseFromDropDown ignores it too.
  return parent == NEB_MCI_ROOT ? 0 : parent;
}

// Under the Look-in button, as large as its content, but inside the dialog's client area and
// never narrower than the button.
void NEB_CFileDialog::placeDropDown() {
  RECT button, client;
  m_btnLookIn.GetWindowRect(&button);
  GetClientRect(&client);
  ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
  const SIZE extent = m_pDropDown->getContentSize();
  RECT content{0, 0, extent.cx, extent.cy};
  ::AdjustWindowRectEx(&content, m_pDropDown->GetStyle(), FALSE, m_pDropDown->GetExStyle());
  // With the button from 40 to 180, content 120 wide and the client edge at 240, 40 + 120 + 2 =
  // 162 is raised to 180.
  const int right = std::max(std::min(int(button.left + content.right - content.left + 2), int(client.right)),
                             int(button.right));
  const int bottom = std::min(int(button.bottom + content.bottom - content.top + 2), int(client.bottom));
  m_pDropDown->MoveWindow(button.left, button.bottom, right - button.left, bottom - button.bottom);
}

void NEB_CFileDialog::closeDropDown() {
  // The member is emptied before the window is destroyed, so notifications sent during destruction
  // no longer match the drop-down in OnNotify.
  std::unique_ptr<NEB_CMultiCtrl> dropDown = std::move(m_pDropDown);
  if (dropDown && dropDown->m_hWnd) dropDown->DestroyWindow();
}

void NEB_CFileDialog::onDirBrowseCancel() {
  closeDropDown();
  m_btnLookIn.setToggleState(0);
}

LRESULT NEB_CFileDialog::onDropDownNotify(const NMHDR &hdr) {
  switch (hdr.code) {
  case NEB_MCN_ITEMMOUSEUP:
    chooseFromDropDown(reinterpret_cast<const NEB_NMMCITEMPOINT &>(hdr).item);
    return 0;
  // The action key chooses on release; here its press is only answered with TRUE.
  case NEB_MCN_KEYDOWN: return reinterpret_cast<const NEB_NMMCKEY &>(hdr).key == kActionKey ? TRUE : FALSE;
  case NEB_MCN_KEYUP:
    if (reinterpret_cast<const NEB_NMMCKEY &>(hdr).key == kActionKey) chooseFromDropDown(m_pDropDown->getFocusItem());
    return 0;
  case UINT(NM_KILLFOCUS): PostMessage(m_nDirBrowseCancel); return 0;
  default: return 0;
  }
}

void NEB_CFileDialog::chooseFromDropDown(int item) {
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_KEYTEXT;
  if (item && m_pDropDown->getItem(item, info) && !info.keyText.IsEmpty()) enterFolder(info.keyText, true);
  PostMessage(m_nDirBrowseCancel);
}
