#include "ppWebPagesOptions.h"

#include "CGSI.h"
#include "CUIScheme.h"
#include "GSI_Text.h"
#include "CfrmModifyWebPages.h"
#include "NEB_CMultiCtrl.h"
#include "frmSharing.h"
#include "ppOptionsCommon.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstring>

namespace {
constexpr DWORD kListStyle = 0x3A0;  // double clicks, buttons and lines
constexpr UINT kListNotify = 0x7D;   // among them the selection changes
constexpr COLORREF kDefaultColor = 0xFF000000;

void trace(const char *method, const char *text) { sharingTrace("CppWebPagesOptions", method, text); }
} // namespace

BEGIN_MESSAGE_MAP(CppWebPagesOptions, CPropertyPage)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_BN_CLICKED(ID_MODIFY, &CppWebPagesOptions::OnModifyPage)
ON_BN_CLICKED(ID_ADD, &CppWebPagesOptions::OnAddPage)
ON_BN_CLICKED(ID_REMOVE, &CppWebPagesOptions::OnRemovePage)
ON_BN_CLICKED(ID_TEST, &CppWebPagesOptions::OnTestPage)
ON_BN_CLICKED(ID_UP, &CppWebPagesOptions::OnMoveUp)
ON_BN_CLICKED(ID_DOWN, &CppWebPagesOptions::OnMoveDown)
ON_BN_CLICKED(ID_ENABLED, &CppWebPagesOptions::OnToggleEnabled)
END_MESSAGE_MAP()

CppWebPagesOptions::CppWebPagesOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pEngine(engine), m_pGSI(gsi), m_pScheme(scheme), m_pList(new NEB_CMultiCtrl) {}

CppWebPagesOptions::~CppWebPagesOptions() {
  if (m_hMenuResource != nullptr)
    ::DestroyMenu(m_hMenuResource);
  if (m_hEmptyMenu != nullptr)
    ::DestroyMenu(m_hEmptyMenu);
}

void CppWebPagesOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_MODIFY, m_btnModify);
  DDX_Control(dx, ID_ADD, m_btnAdd);
  DDX_Control(dx, ID_REMOVE, m_btnRemove);
  DDX_Control(dx, ID_TEST, m_btnTest);
  DDX_Control(dx, ID_UP, m_btnUp);
  DDX_Control(dx, ID_DOWN, m_btnDown);
}

int CppWebPagesOptions::OnCreate(CREATESTRUCT *cs) {
  if (CPropertyPage::OnCreate(cs) == -1)
    return -1;
  const RECT start{0, 0, 20, 20};
  m_pList->Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kListStyle, start, this, ID_LIST);
  m_pList->setNotifyFlags(m_pList->getNotifyFlags() | kListNotify);
  HFONT font = options::dialogFont(m_pScheme);
  SendMessage(WM_SETFONT, WPARAM(font), FALSE);
  m_pList->SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  if (m_pScheme != nullptr)
    m_pList->setImageList(&m_pScheme->getStatusImageList(), 0);
  return 0;
}

BOOL CppWebPagesOptions::OnInitDialog() {
  const BOOL result = CPropertyPage::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  m_pList->MoveWindow(client.left + 5, client.top + 20, 208, client.Height() - 123);
  LUM_MMS_TSharedResource *stored = nullptr;
  const int count = m_pGSI != nullptr ? m_pGSI->getResourceList(LUM_MMS_EResourceType_WEB_PAGE, &stored) : -1;
  if (count < 0) {
    // nothing known of the stored list: nothing may replace it
    trace("OnInitDialog", "the stored web pages could not be read; the page stays empty");
    for (CButton *button : {&m_btnModify, &m_btnAdd, &m_btnRemove, &m_btnTest, &m_btnUp, &m_btnDown})
      button->EnableWindow(FALSE);
    return FALSE;
  }
  for (int i = 0; i < count; ++i) {
    m_records.push_back(std::make_unique<LUM_MMS_TSharedResource>(stored[i]));
    showRecord(0, *m_records.back(), true);
  }
  CoTaskMemFree(stored);
  m_bLoaded = true;
  updateButtons();
  m_hMenuResource = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDM_ITEM_MENU));
  m_hItemMenu = m_hMenuResource != nullptr ? ::GetSubMenu(m_hMenuResource, 0) : nullptr;
  m_hEmptyMenu = ::CreatePopupMenu();
  ::AppendMenu(m_hEmptyMenu, MF_STRING, ID_ADD, options::loadText(IDS_ADD));
  return result;
}

BOOL CppWebPagesOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppWebPagesOptions::OnDestroy() {
  CPropertyPage::OnDestroy();
  m_records.clear();
  if (m_pList->GetSafeHwnd() != nullptr)
    m_pList->DestroyWindow();
}

// Text, colour and icon follow the record's name and enabled flag; the second data value is its
// handle, by which an item finds its record.
void CppWebPagesOptions::showRecord(int item, const LUM_MMS_TSharedResource &record, bool insert) {
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_TEXT | NEB_MCIF_COLOR | NEB_MCIF_IMAGE;
  info.text = GSI_narrow(record.wszDisplayName);
  info.color = record.bEnabled ? kDefaultColor : kDisabledColor;
  info.image = m_pScheme != nullptr
                   ? m_pScheme->getStatusIndex(record.bEnabled ? TEXT("hyperlink") : TEXT("hyperlink-disabled"))
                   : -1;
  if (insert) {
    info.mask |= NEB_MCIF_STATE | NEB_MCIF_EXTRADATA;
    info.stateMask = NEB_MCIS_EXCLUSIVE;
    info.state = NEB_MCIS_EXCLUSIVE;
    info.extraData = record.hResource;
    m_pList->insertItem(info, NEB_MCI_ROOT, NEB_MCI_LAST);
  } else {
    m_pList->setItem(item, info);
  }
}

int CppWebPagesOptions::itemCount() const {
  int count = 0;
  for (int item = m_pList->getNextItem(4, 0); item != 0; item = m_pList->getNextItem(0, item))
    ++count;
  return count;
}

int CppWebPagesOptions::selectedItem() const {
  if (m_pList->GetSafeHwnd() == nullptr || m_pList->getSelectedCount() != 1)
    return 0;
  CUIntArray selected;
  m_pList->getSelectedItems(selected);
  return selected.GetSize() == 1 ? int(selected[0]) : 0;
}

int CppWebPagesOptions::recordIndex(int item) const {
  const UINT handle = m_pList->getItemExtraData(item);
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i]->hResource == handle)
      return int(i);
  return -1;
}

bool CppWebPagesOptions::handleInUse(unsigned handle) const {
  for (const auto &record : m_records)
    if (record->hResource == handle)
      return true;
  return false;
}

void CppWebPagesOptions::updateButtons() {
  const int n = itemCount();
  const int s = m_pList->getSelectedCount();
  if (n == 0 || s == 0) {
    for (CButton *button : {&m_btnRemove, &m_btnUp, &m_btnDown, &m_btnModify, &m_btnTest})
      button->EnableWindow(FALSE);
  } else {
    for (CButton *button : {&m_btnRemove, &m_btnModify, &m_btnTest})
      button->EnableWindow(TRUE);
    if (n == 1) {
      m_btnUp.EnableWindow(FALSE);
      m_btnDown.EnableWindow(FALSE);
    } else if (s == 1) {
      const int item = selectedItem();
      m_btnUp.EnableWindow(item != m_pList->getNextItem(4, 0));
      m_btnDown.EnableWindow(m_pList->getNextItem(0, item) != 0);
    }
  }
  m_btnAdd.EnableWindow(n == 0 || n < kMaxPages);
}

BOOL CppWebPagesOptions::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header == nullptr || header->hwndFrom != m_pList->GetSafeHwnd())
    return CPropertyPage::OnNotify(wParam, lParam, result);
  if (header->code == NEB_MCN_SELCHANGED) {
    updateButtons();
  } else if (header->code == UINT(NM_DBLCLK)) {
    OnModifyPage();
  } else if (header->code == NEB_MCN_CONTEXTMENU) {
    showContextMenu(reinterpret_cast<const NEB_NMMCPOINT *>(lParam)->pt);
  } else {
    return CPropertyPage::OnNotify(wParam, lParam, result);
  }
  *result = 0;
  return TRUE;
}

// Enter in the page reaches it as IDOK: it modifies the selected entry.
void CppWebPagesOptions::OnOK() { OnModifyPage(); }

void CppWebPagesOptions::OnAddPage() {
  if (!m_bLoaded || itemCount() >= kMaxPages)
    return;
  auto record = std::make_unique<LUM_MMS_TSharedResource>();
  std::memset(record.get(), 0, sizeof(LUM_MMS_TSharedResource));
  record->eType = LUM_MMS_EResourceType_WEB_PAGE;
  record->bEnabled = 1;
  CfrmModifyWebPages dialog(this, m_pScheme, record.get(), 1);
  if (dialog.DoModal() != IDOK)
    return;
  // an entry is found by its handle: without a fresh one it could not be told apart
  const unsigned handle = m_pGSI != nullptr ? m_pGSI->getNewResourceHandle() : 0;
  if (handle == 0 || handleInUse(handle)) {
    MessageBox(options::loadText(IDS_ADD_FAILED), options::loadText(IDS_ADD_FAILED_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  SetModified(TRUE);
  record->hResource = handle;
  m_records.push_back(std::move(record));
  showRecord(0, *m_records.back(), true);
  updateButtons();
}

void CppWebPagesOptions::OnModifyPage() {
  const int item = selectedItem();
  const int index = item != 0 ? recordIndex(item) : -1;
  if (index < 0)
    return;
  CfrmModifyWebPages dialog(this, m_pScheme, m_records[size_t(index)].get(), 0);
  if (dialog.DoModal() != IDOK)
    return;
  SetModified(TRUE);
  showRecord(item, *m_records[size_t(index)], false);
  updateButtons();
}

void CppWebPagesOptions::OnRemovePage() {
  if (itemCount() == 0 || m_pList->getSelectedCount() == 0)
    return;
  SetModified(TRUE);
  const int item = selectedItem();
  const int index = item != 0 ? recordIndex(item) : -1;
  if (index < 0)
    return;
  m_records.erase(m_records.begin() + index);
  m_pList->deleteItem(item);
  updateButtons();
}

void CppWebPagesOptions::OnMoveUp() {
  if (itemCount() == 0 || m_pList->getSelectedCount() == 0)
    return;
  SetModified(TRUE);
  const int item = selectedItem();
  const int previous = item != 0 ? m_pList->getNextItem(1, item) : 0;
  const int index = item != 0 ? recordIndex(item) : -1;
  if (previous == 0 || index <= 0)
    return;
  const int beforePrevious = m_pList->getNextItem(1, previous);
  m_pList->moveItem(item, NEB_MCI_ROOT, beforePrevious != 0 ? beforePrevious : NEB_MCI_FIRST);
  std::swap(m_records[size_t(index)], m_records[size_t(index - 1)]);
  updateButtons();
}

void CppWebPagesOptions::OnMoveDown() {
  if (itemCount() == 0 || m_pList->getSelectedCount() == 0)
    return;
  SetModified(TRUE);
  const int item = selectedItem();
  const int next = item != 0 ? m_pList->getNextItem(0, item) : 0;
  const int index = item != 0 ? recordIndex(item) : -1;
  if (next == 0 || index < 0 || size_t(index) + 1 >= m_records.size())
    return;
  m_pList->moveItem(item, NEB_MCI_ROOT, next);
  std::swap(m_records[size_t(index)], m_records[size_t(index + 1)]);
  updateButtons();
}

void CppWebPagesOptions::OnTestPage() {
  const int item = selectedItem();
  const int index = item != 0 ? recordIndex(item) : -1;
  if (index < 0)
    return;
  ::ShellExecute(m_hWnd, TEXT("open"), GSI_narrow(m_records[size_t(index)]->wszURL), nullptr, nullptr, SW_SHOW);
}

void CppWebPagesOptions::OnToggleEnabled() {
  const int item = selectedItem();
  const int index = item != 0 ? recordIndex(item) : -1;
  if (index < 0)
    return;
  LUM_MMS_TSharedResource &record = *m_records[size_t(index)];
  record.bEnabled = record.bEnabled ? 0 : 1;
  showRecord(item, record, false);
  SetModified(TRUE);
}

void CppWebPagesOptions::showContextMenu(POINT at) {
  const int n = itemCount();
  const int item = selectedItem();
  if (item != 0 && m_hItemMenu != nullptr) {
    const int index = recordIndex(item);
    const bool enabled = index >= 0 && m_records[size_t(index)]->bEnabled != 0;
    ::CheckMenuItem(m_hItemMenu, ID_ENABLED, MF_BYCOMMAND | (enabled ? MF_CHECKED : MF_UNCHECKED));
    const bool up = n >= 2 && item != m_pList->getNextItem(4, 0);
    const bool down = n >= 2 && m_pList->getNextItem(0, item) != 0;
    ::EnableMenuItem(m_hItemMenu, ID_UP, MF_BYCOMMAND | (up ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
    ::EnableMenuItem(m_hItemMenu, ID_DOWN, MF_BYCOMMAND | (down ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
    ::TrackPopupMenu(m_hItemMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  } else if (item == 0 && m_hEmptyMenu != nullptr) {
    ::EnableMenuItem(m_hEmptyMenu, ID_ADD, MF_BYCOMMAND | (n < kMaxPages ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
    ::TrackPopupMenu(m_hEmptyMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  }
}

// The whole list in the page's order replaces the stored one; names and addresses enter their
// fields cut on a whole character.
BOOL CppWebPagesOptions::OnApply() {
  if (!m_bLoaded) {
    trace("OnApply", "the stored web pages were never read; nothing written");
    return TRUE;
  }
  std::vector<LUM_MMS_TSharedResource> records(m_records.size());
  for (size_t i = 0; i < m_records.size(); ++i) {
    LUM_MMS_TSharedResource &out = records[i];
    std::memset(&out, 0, sizeof out);
    out.bEnabled = m_records[i]->bEnabled;
    out.eType = m_records[i]->eType;
    out.hResource = m_records[i]->hResource;
    GSI_copyShown(m_records[i]->wszDisplayName, out.wszDisplayName, 25);
    GSI_copyShown(m_records[i]->wszURL, out.wszURL, 501);
  }
  if (m_pGSI != nullptr)
    m_pGSI->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, int(records.size()), records.data());
  return TRUE;
}
