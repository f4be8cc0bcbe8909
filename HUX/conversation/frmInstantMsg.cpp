// The Sticky Note window: recipients, Broadcast, the message, one picture (file or drawing) and
// Send.
#include "CfrmInstantMsg.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmInstantMsgLayout.h"
#include "CfrmMain.h"
#include "GUIUtil.h"
#include "GUI_DialogParts.h"
#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "NEB_DrawCtrlTypes.h"

#include <afxdlgs.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
// Texts of the window (ConversationWindows.rc).
enum {
  // The values count up from 7300 by position, so IDS_MESSAGE is 7301 and IDS_RENDER_FAILED is
  // 7324. They must match the string table, so an entry put in the middle shifts every id after
  // it.
  IDS_USERS = 7300,
  IDS_MESSAGE,
  IDS_IMAGE,
  IDS_TIP_INK,
  IDS_TIP_DRAW,
  IDS_TIP_IMPORT,
  IDS_TIP_ERASE,
  IDS_TIP_TRANSCRIBE,
  IDS_ADD_CAPTION,
  IDS_ADD_PROMPT,
  IDS_SAVE,
  IDS_BMP_FILTER,
  IDS_CHOOSE_IMAGE,
  IDS_SEND_CAPTION,
  IDS_IMAGE_AND_INK,
  IDS_IMAGE_WARNING,
  IDS_ENHANCED_QUESTION,
  IDS_DEPTH_QUESTION,
  IDS_CANNOT_SAVE,
  IDS_LOADING,
  IDS_LOADED,
  IDS_LOAD_FAILED,
  IDS_RENDERING,
  IDS_RENDER_PROGRESS,
  IDS_RENDER_FAILED
};
// The same mask is used when a row is written in itemOf and when its state is read back in
// OnAddUsers, so state bits outside it never travel with a recipient.
constexpr UINT kKeptFlags = 0x88;
constexpr int kPreviewBorder = 4; // the preview's sunken edge, both sides
// The window grows by this much when ink mode goes on and shrinks by the same amount when it goes
// off.
constexpr int kInkHeight = 90;
constexpr int kCapabilityReachable = 10;

CString text(UINT id) {
  CString out;
  out.LoadString(id);
  return out;
}

// Bits per pixel of a .bmp file's header; 0 when it is not one.
int bitmapFileDepth(const CString &path) {
  // Thirty bytes reach just far enough to hold the two depth bytes at offsets 28 and 29. A shorter
  // file fails the read and counts as no bitmap.
  std::ifstream in(static_cast<LPCTSTR>(path), std::ios::binary);
  unsigned char header[30] = {};
  if (!in.read(reinterpret_cast<char *>(header), sizeof header) || header[0] != 'B' || header[1] != 'M')
    return 0;
  // The depth is stored low byte first: bytes 32 and 0 give 32 + 0 * 256 = 32.
  return header[28] | (header[29] << 8);
}

bool readable(const CString &path) {
  std::ifstream in(static_cast<LPCTSTR>(path), std::ios::binary);
  return bool(in);
}

// The folder part of a path: before the last '/', "/" when that part is empty.
CString folderOf(const CString &path) {
  const int slash = path.ReverseFind('/');
  if (slash < 0)
    return CString();
  return slash == 0 ? CString("/") : path.Left(slash);
}

// Every row of the recipient list is built here, so new and refreshed rows carry the same fields.
// The user id goes into the row's data, which is how onUserUpdate finds a row again and how
// sendNote learns whom to send to.
_LC_ITEMINFO itemOf(const CString &name, int image, int overlay, int extra, int state, UINT flags, UINT user) {
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
              NEB_LCIF_STATE | NEB_LCIF_DATA;
  item.text = name;
  item.image = image;
  item.overlay = overlay;
  item.extraImage = extra;
  item.stateImage = state;
  item.stateMask = kKeptFlags;
  item.state = flags & kKeptFlags;
  item.data = user;
  return item;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmInstantMsg, CDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_WINDOWPOSCHANGING, &CfrmInstantMsg::OnWindowPosChangingMsg)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_BN_CLICKED(CfrmInstantMsg::ID_ADD_USERS, &CfrmInstantMsg::OnAddUsers)
ON_BN_CLICKED(CfrmInstantMsg::ID_REMOVE_USERS, &CfrmInstantMsg::OnRemoveUsers)
ON_BN_CLICKED(CfrmInstantMsg::ID_BROADCAST, &CfrmInstantMsg::OnBroadcast)
ON_BN_CLICKED(CfrmInstantMsg::ID_CHANGE, &CfrmInstantMsg::OnChange)
ON_BN_CLICKED(CfrmInstantMsg::ID_REMOVE, &CfrmInstantMsg::OnRemove)
ON_BN_CLICKED(CfrmInstantMsg::ID_SEND, &CfrmInstantMsg::OnSend)
ON_BN_CLICKED(CfrmInstantMsg::ID_IMPORT, &CfrmInstantMsg::OnImport)
ON_BN_CLICKED(CfrmInstantMsg::ID_DRAW, &CfrmInstantMsg::OnDraw)
ON_BN_CLICKED(CfrmInstantMsg::ID_INK, &CfrmInstantMsg::OnInkToggle)
ON_BN_CLICKED(CfrmInstantMsg::ID_TRANSCRIBE, &CfrmInstantMsg::OnTranscribe)
ON_BN_CLICKED(CfrmInstantMsg::ID_ERASE, &CfrmInstantMsg::OnEraseInk)
ON_EN_CHANGE(CfrmInstantMsg::ID_MESSAGE, &CfrmInstantMsg::OnTextChange)
ON_NOTIFY(NEB_LCN_SELCHANGED, CfrmInstantMsg::ID_LIST, &CfrmInstantMsg::OnListSelChanged)
ON_NOTIFY(NEB_IPN_LOADED, CfrmInstantMsg::ID_PREVIEW, &CfrmInstantMsg::OnPreviewLoaded)
ON_NOTIFY(NEB_IPN_LOADFAILED, CfrmInstantMsg::ID_PREVIEW, &CfrmInstantMsg::OnPreviewLoadFailed)
ON_NOTIFY(NEB_IPN_RENDERED, CfrmInstantMsg::ID_PREVIEW, &CfrmInstantMsg::OnPreviewRendered)
ON_NOTIFY(NEB_IPN_RENDERFAILED, CfrmInstantMsg::ID_PREVIEW, &CfrmInstantMsg::OnPreviewRendered)
END_MESSAGE_MAP()

CfrmInstantMsg::CfrmInstantMsg(CWnd *mainWindow, CUIScheme *scheme) : m_pMainWnd(mainWindow), m_pScheme(scheme) {
  // RegisterWindowMessage returns the same number for the same string throughout the session, so
  // the sender and this window agree on it without a shared constant. It returns 0 on failure,
  // which DefWindowProc guards against.
  m_uUserUpdate = ::RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  m_uDrawClose = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_CLOSE"));
  m_uDrawSend = ::RegisterWindowMessage(TEXT("WM_DRAWFRM_SEND"));
  m_uHyperlink = ::RegisterWindowMessage(TEXT("WM_NEB_HYPERLINK"));
  m_uShellOpen = ::RegisterWindowMessage(TEXT("WM_NEB_SHELLOPEN"));
}

CfrmInstantMsg::~CfrmInstantMsg() = default;

// The desktop is passed as the parent because MFC would put the application's main window in place
// of a null one. The note is therefore not owned by the main window and does not hide or minimise
// with it.
BOOL CfrmInstantMsg::create(CAppEngine *engine) {
  m_pEngine = engine;
  return CDialog::Create(IDD, CWnd::FromHandle(::GetDesktopWindow()));
}

// This is the last call the window gets, and the object frees itself here. It must therefore be
// created with new, and no member may be touched once the window has been destroyed.
void CfrmInstantMsg::PostNcDestroy() {
  CDialog::PostNcDestroy();
  delete this;
}

void CfrmInstantMsg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_ADD_USERS, m_addUsers);
  DDX_Control(dx, ID_REMOVE_USERS, m_removeUsers);
  DDX_Control(dx, ID_BROADCAST, m_broadcastCheck);
  DDX_Control(dx, ID_CHANGE, m_change);
  DDX_Control(dx, ID_REMOVE, m_remove);
  DDX_Control(dx, ID_SEND, m_send);
}

// Builds the controls that the template lacks and sets their first state. The order matters: the
// pane must exist before its ink mode is read, and both must be settled before layout() runs.
// m_bInitialised is set last, so size messages arriving during the setup do not lay out half-made
// controls.
BOOL CfrmInstantMsg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_pScheme->getAppIcon(true)));
  }
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  struct IconButton {
    NEB_CXPButton *button;
    UINT id;
    DWORD style;
  } const buttons[] = {{&m_transcribe, ID_TRANSCRIBE, BS_AUTOCHECKBOX | BS_PUSHLIKE},
                       {&m_import, ID_IMPORT, BS_PUSHBUTTON},
                       {&m_ink, ID_INK, BS_AUTOCHECKBOX | BS_PUSHLIKE},
                       {&m_draw, ID_DRAW, BS_PUSHBUTTON},
                       {&m_erase, ID_ERASE, BS_PUSHBUTTON}};
  for (const IconButton &b : buttons) {
    // The buttons are created without WS_VISIBLE and at a nominal 24 x 24. layout() gives them
    // their place and decides which of them show.
    b.button->Create(TEXT(""), WS_CHILD | WS_TABSTOP | BS_ICON | b.style, CRect(0, 0, 24, 24), this, b.id);
    b.button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), FALSE);
  }
  m_savedRecipients.RemoveAll();
  m_bBroadcast = false;

  HFONT font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal) : dialogFont;
  m_list.Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT, CRect(0, 0, 1, 1), this,
                ID_LIST);
  m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  m_list.enableSelChangeNotify(TRUE);
  if (m_pScheme != nullptr) {
    m_list.setImageList(&m_pScheme->getStatusImageList());
    m_list.setStateImageList(&m_pScheme->getSecurityImageList());
  }
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (CWnd *control : {static_cast<CWnd *>(&m_addUsers), static_cast<CWnd *>(&m_broadcastCheck),
                        static_cast<CWnd *>(&m_removeUsers), static_cast<CWnd *>(&m_send)})
    control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  m_removeUsers.EnableWindow(FALSE);
  m_send.EnableWindow(FALSE);
  m_broadcastCheck.ShowWindow(SW_SHOW);

  HICON drawIcon = m_pScheme != nullptr ? m_pScheme->getIcon(TEXT("draw.ico"), 16) : nullptr;
  m_drawFrame.m_hBigIcon = drawIcon;
  m_drawFrame.m_hSmallIcon = drawIcon;
  m_drawFrame.m_strCaption = text(IDS_TIP_DRAW);
  m_drawFrame.m_nMenuId = NEB_CDrawFrame::MENU_SAVE;
  m_drawFrame.m_strSendText = text(IDS_SAVE);
  if (m_pScheme != nullptr) {
    m_drawFrame.m_pSendImages = &m_pScheme->getStatusImageList();
    m_drawFrame.m_nSendImage = m_pScheme->getStatusIndex(TEXT("save"));
  }
  m_drawFrame.Create(CRect(0, 0, 100, 100), this);
  m_drawFrame.clearCanvas();
  // -1 means that no drawing is kept, so OnDraw opens on an empty canvas.
  m_nSnapshot = -1;

  m_preview.Create(WS_EX_CLIENTEDGE, WS_CHILD, CRect(0, 0, 1, 1), this, ID_PREVIEW);
  m_preview.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  m_preview.setMode(TRUE);
  m_preview.setStatusTexts(text(IDS_LOADING), text(IDS_LOADED), text(IDS_LOAD_FAILED), text(IDS_RENDERING),
                           text(IDS_RENDER_PROGRESS), text(IDS_RENDER_FAILED));
  m_bImageAttached = false;
  updateImageButtons();

  // The pane takes the template edit's place and id.
  CRect paneRect(5, 120, 175, 190);
  if (CWnd *edit = GetDlgItem(ID_MESSAGE)) {
    // GetWindowRect gives screen coordinates, while a child is created in client coordinates,
    // hence the mapping. The edit is destroyed before the pane is made, so that only one control
    // ever answers to ID_MESSAGE and its change notification reaches OnTextChange.
    edit->GetWindowRect(&paneRect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&paneRect), 2);
    edit->DestroyWindow();
  }
  m_pane.Create(WS_CHILD | WS_VISIBLE, paneRect, this, ID_MESSAGE);
  m_pane.setLimitText(kTextLimit);
  m_pane.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (!m_strText.IsEmpty())
    m_pane.setWindowText(m_strText);
  m_pane.SetFocus();

  CWnd *after = &m_pane;
  // Tab order follows the z-order of the children. The buttons were created before the pane and
  // would come ahead of it, so each is placed behind the one before: pane, ink, draw, import,
  // erase, transcribe.
  for (CWnd *button : {static_cast<CWnd *>(&m_ink), static_cast<CWnd *>(&m_draw), static_cast<CWnd *>(&m_import),
                       static_cast<CWnd *>(&m_erase), static_cast<CWnd *>(&m_transcribe)}) {
    button->SetWindowPos(after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = button;
  }
  if (m_pScheme != nullptr) {
    m_ink.SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_pScheme->getIcon(TEXT("text.ico"), 16)));
    m_draw.SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(drawIcon));
    m_import.SendMessage(BM_SETIMAGE, IMAGE_ICON,
                         reinterpret_cast<LPARAM>(m_pScheme->getIcon(TEXT("browseimage.ico"), 16)));
    m_erase.SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_pScheme->getIcon(TEXT("erase.ico"), 16)));
    m_transcribe.SendMessage(BM_SETIMAGE, IMAGE_ICON,
                             reinterpret_cast<LPARAM>(m_pScheme->getIcon(TEXT("recognize.ico"), 16)));
  }
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // Without ink support or preferences the pane keeps its own mode. The button's check is
  // therefore read back from the pane below and not taken from the preference.
  if (m_pane.isInkAvailable() && preferences != nullptr) {
    m_pane.setInkMode(preferences->getIMS_InkMode() ? 1 : 0);
    const bool recognise = preferences->getIMS_RecognizeInk();
    m_transcribe.SendMessage(BM_SETCHECK, recognise ? BST_CHECKED : BST_UNCHECKED);
    m_pane.setAutoRecognize(recognise ? 1 : 0);
  }

  m_ink.EnableWindow(m_pane.isInkAvailable());
  m_ink.SendMessage(BM_SETCHECK, m_pane.getInkMode() ? BST_CHECKED : BST_UNCHECKED);
  updateUserButtons();
  layout();
  m_tips.Create(this);
  addButtonTips(m_tips, m_hWnd,
                {{&m_ink, IDS_TIP_INK},
                 {&m_draw, IDS_TIP_DRAW},
                 {&m_import, IDS_TIP_IMPORT},
                 {&m_erase, IDS_TIP_ERASE},
                 {&m_transcribe, IDS_TIP_TRANSCRIBE}});
  if (dialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  m_bInitialised = true;
  return FALSE; // the focus is on the pane
}

BOOL CfrmInstantMsg::PreTranslateMessage(MSG *msg) {
  // The tooltip sees each message before the dialog does, because the base class may consume it as
  // keyboard navigation and it would then go no further.
  if (m_tips.GetSafeHwnd() != nullptr)
    m_tips.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  return CDialog::PreTranslateMessage(msg);
}

bool CfrmInstantMsg::forceRoom() const {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  return preferences != nullptr && preferences->getForceRoomMembership();
}

bool CfrmInstantMsg::dialogsOnTop() const {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  return preferences != nullptr && preferences->getDialogsOnTop();
}

// ---- recipients ----

void CfrmInstantMsg::addUsers(const CUserInfoList &users) {
  for (POSITION at = users.GetHeadPosition(); at != nullptr;)
    addUser(const_cast<CUserInfoList &>(users).GetNext(at));
}

// Adds a user already picked, without the status checks of addByHandle. A user with no name, or
// one that comes before the list exists, is ignored.
void CfrmInstantMsg::addUser(const CUserInfo &user) {
  if (user.m_strName.IsEmpty() || m_list.GetSafeHwnd() == nullptr)
    return;
  int image = user.m_nDeviceImage, overlay = user.m_nStatusOverlayImage, extra = user.m_nThirdImage,
      state = user.m_nFourthImage, flags = user.m_nFlags;
  // A device image of -1 together with overlay 0 is taken as icons not yet looked up, so the
  // engine is asked. With any other values the icons that came with the user are kept.
  if (image == -1 && overlay == 0 && m_pEngine != nullptr)
    m_pEngine->getUserIcons(user.m_nUserId, image, overlay, extra, state, flags);
  m_list.insertItem(-1, itemOf(user.m_strName, image, overlay, extra, state, UINT(flags), UINT(user.m_nUserId)));
  updateSend();
}

// Adds a user by id if a note can go to them now. It does not refresh the Send button, so the
// caller has to call updateSend() afterwards, as setBroadcast does once for the whole batch.
void CfrmInstantMsg::addByHandle(UINT user) {
  if (m_pEngine == nullptr)
    return;
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
  // A user whose status cannot be had counts as offline and is left out below.
  if (!m_pEngine->getUserStatus(int(user), status))
    status = LUM_MMS_EUserStatus_OFFLINE;
  if (forceRoom() && !m_pEngine->isUserInCurrentNetwork(int(user)))
    return;
  // a user still to be authenticated (with security installed) cannot be sent to yet
  if (m_pEngine->isUserSecure(int(user)))
    return;
  if (status == LUM_MMS_EUserStatus_OFFLINE || (status == LUM_MMS_EUserStatus_DND && m_bBroadcast))
    return;
  int image = -1, overlay = 0, extra = -1, state = -1, flags = 0;
  m_pEngine->getUserIcons(int(user), image, overlay, extra, state, flags);
  m_list.insertItem(-1, itemOf(m_pEngine->getUserDisplayName(int(user)), image, overlay, extra, state, UINT(flags),
                               user));
}

// Switching on stores the ids of the chosen recipients and fills the list from the main window;
// switching off puts the stored ones back. They pass through addByHandle again, so if three were
// chosen and one has gone offline since, two return.
void CfrmInstantMsg::setBroadcast(bool on) {
  // The flag is set before any user is added because addByHandle reads it: do-not-disturb users
  // are dropped from a broadcast but come back into a hand-picked list.
  m_bBroadcast = on;
  m_list.lockUpdate(TRUE);
  if (on) {
    m_savedRecipients.RemoveAll();
    for (int row = m_list.getNextItem(-1, 0); row != -1; row = m_list.getNextItem(row, 0))
      m_savedRecipients.Add(UINT(m_list.getItemData(row)));
    m_list.deleteAllItems();
    m_list.ModifyStyle(0, NEB_LCS_NOSELECT);
    CUserInfoList everybody;
    if (auto *main = dynamic_cast<CfrmMain *>(m_pMainWnd))
      main->getSelectedUsers(everybody, 0, 1, -1, nullptr);
    for (POSITION at = everybody.GetHeadPosition(); at != nullptr;)
      addByHandle(UINT(everybody.GetNext(at).m_nUserId));
  } else {
    m_list.deleteAllItems();
    for (INT_PTR i = 0; i < m_savedRecipients.GetSize(); ++i)
      addByHandle(m_savedRecipients[i]);
    m_list.ModifyStyle(NEB_LCS_NOSELECT, 0);
  }
  m_list.lockUpdate(FALSE);
  updateUserButtons();
  updateSend();
}

// Keeps the rows in step with a user's status while the note is open. In a hand-picked list only
// users already there are refreshed or removed; in a broadcast, a user who becomes reachable is
// also added. The pointer is used only during the call and is not stored.
void CfrmInstantMsg::onUserUpdate(const LUM_MMS_TUserInfo *user) {
  if (user == nullptr || m_pEngine == nullptr)
    return;
  const int row = m_list.findItemData(-1, user->nId);
  // These users cannot stay in a broadcast even when online. A hand-picked do-not-disturb user
  // passes this test and has the row refreshed below.
  if (m_bBroadcast &&
      (user->eStatus == LUM_MMS_EUserStatus_DND || m_pEngine->isSecureLevel(user->eSecurityStatus))) {
    if (row != -1)
      m_list.deleteItem(row);
    updateSend();
    return;
  }
  if (!m_bBroadcast && row == -1)
    return;
  // An offline user, or one outside the current network when membership is forced, falls to the
  // last branch and loses the row. This holds for both kinds of list.
  if (user->eStatus != LUM_MMS_EUserStatus_OFFLINE && (!forceRoom() || m_pEngine->isMemberInCurrentNetwork(*user))) {
    int image = -1, overlay = 0, extra = -1, state = -1, flags = 0;
    m_pEngine->selectUserIcons(user->eStatus, user->eDeviceType, user->eSecurityStatus, image, overlay, extra, state,
                               flags);
    const _LC_ITEMINFO item =
        itemOf(m_pEngine->getDisplayName(*user), image, overlay, extra, state, UINT(flags), user->nId);
    if (row == -1)
      m_list.insertItem(-1, item);
    else
      m_list.setItem(row, item);
  } else if (row != -1) {
    m_list.deleteItem(row);
  }
  updateSend();
}

void CfrmInstantMsg::OnAddUsers() {
  if (m_pEngine == nullptr)
    return;
  CUserInfoList users;
  // The list control is the only store of the current recipients, so the records handed to the
  // selection dialog are rebuilt from its rows, with the icons they show now.
  for (int row = m_list.getNextItem(-1, 0); row != -1; row = m_list.getNextItem(row, 0)) {
    CUserInfo user;
    user.m_strName = m_list.getItemText(row);
    user.m_nUserId = int(m_list.getItemData(row));
    user.m_nDeviceImage = m_list.getItemImage(row);
    user.m_nStatusOverlayImage = m_list.getItemOverlay(row);
    user.m_nThirdImage = m_list.getItemExtraImage(row);
    user.m_nFourthImage = m_list.getItemStateImage(row);
    user.m_nFlags = int(m_list.getItemState(row, kKeptFlags));
    users.AddTail(user);
  }
  m_pEngine->selectUsers(users, text(IDS_ADD_CAPTION), text(IDS_ADD_PROMPT), kCapabilityReachable, 1, 1, 1);
  addUsers(users);
}

void CfrmInstantMsg::OnRemoveUsers() {
  CUIntArray selected;
  m_list.getSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i)
    m_list.deleteItem(int(selected[i]));
  updateSend();
  updateUserButtons();
  m_list.deselectAllExcept(-1);
  m_list.SetFocus();
}

void CfrmInstantMsg::OnBroadcast() { setBroadcast(m_broadcastCheck.GetCheck() == BST_CHECKED); }

void CfrmInstantMsg::OnListSelChanged(NMHDR *, LRESULT *result) {
  updateUserButtons();
  *result = 0;
}

// ---- state of the buttons ----

bool CfrmInstantMsg::hasContent() {
  // The height is set as soon as a picture is attached, but the preview has its image only after
  // loading. Until then there is nothing to send, even with text typed, so a note cannot leave
  // while its picture is still loading.
  if (m_nImageHeight > 0 && !m_preview.hasImage())
    return false;
  CString typed;
  m_pane.getWindowText(typed);
  return !typed.IsEmpty() || m_pane.hasInk() || m_preview.hasImage();
}

void CfrmInstantMsg::updateSend() {
  if (m_send.GetSafeHwnd() != nullptr)
    m_send.EnableWindow(hasContent() && m_list.getItemCount() > 0);
}

// During a broadcast the list is filled by the program, so both buttons are off. Remove also needs
// a selected row.
void CfrmInstantMsg::updateUserButtons() {
  m_addUsers.EnableWindow(!m_bBroadcast);
  m_removeUsers.EnableWindow(!m_bBroadcast && m_list.getSelectedCount() > 0);
}

// Both conditions are needed: the attached flag goes up before the image has loaded, and Change
// and Remove stay off until the preview really holds it.
void CfrmInstantMsg::updateImageButtons() {
  const bool on = m_preview.hasImage() && m_bImageAttached;
  m_change.EnableWindow(on);
  m_remove.EnableWindow(on);
}

void CfrmInstantMsg::OnTextChange() { updateSend(); }

// ---- layout, painting, moving ----

void CfrmInstantMsg::layout() {
  if (::IsIconic(m_hWnd) || m_list.GetSafeHwnd() == nullptr)
    return;
  CRect client;
  GetClientRect(&client);
  const SIZE picture = m_bImageAttached ? SIZE{m_nImageWidth, m_nImageHeight} : SIZE{0, 0};
  const CfrmInstantMsgLayout l =
      CfrmInstantMsgLayout::compute(client, m_pane.getInkMode() != 0, m_pane.isInkAvailable() != 0, picture);
  auto place = [](CWnd &window, const RECT &r, bool shown) {
    if (window.GetSafeHwnd() == nullptr)
      return;
    // The moves do not repaint; the single RedrawWindow at the end draws everything at once, which
    // avoids flicker.
    window.MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    window.ShowWindow(shown ? SW_SHOW : SW_HIDE);
  };
  place(m_list, l.list, true);
  place(m_addUsers, l.addUsers, true);
  place(m_removeUsers, l.removeUsers, true);
  place(m_broadcastCheck, l.broadcast, true);
  place(m_preview, l.preview, l.pictureShown);
  place(m_change, l.change, l.pictureShown);
  place(m_remove, l.remove, l.pictureShown);
  place(m_send, l.send, true);
  place(m_pane, l.pane, true);
  place(m_erase, l.eraseInk, l.inkButtonsShown);
  place(m_transcribe, l.transcribe, l.inkButtonsShown);
  place(m_ink, l.inkToggle, l.inkToggleShown);
  place(m_draw, l.draw, true);
  place(m_import, l.import, true);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CfrmInstantMsg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_bInitialised)
    layout();
}

void CfrmInstantMsg::OnGetMinMaxInfo(MINMAXINFO *info) {
  POINT minTrack{}, maxTrack{};
  // Windows asks for the limits while the dialog is still being created, before the pane exists,
  // so its handle is checked before its mode is read.
  CfrmInstantMsgLayout::sizeLimits(m_pane.GetSafeHwnd() != nullptr && m_pane.getInkMode() != 0,
                                   m_bImageAttached ? m_nImageHeight : 0, minTrack, maxTrack);
  info->ptMinTrackSize = minTrack;
  info->ptMaxTrackSize = maxTrack;
}

// The window keeps to its size limits however it is sized: a note opens at the size the last
// one closed with (280 x 200 before any), which may lie outside them.
LRESULT CfrmInstantMsg::OnWindowPosChangingMsg(WPARAM, LPARAM lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(lParam);
  // Moves without a size change carry no valid cx and cy, and a minimised window has to be smaller
  // than the limits, so both pass unchanged.
  if (pos != nullptr && !(pos->flags & SWP_NOSIZE) && !::IsIconic(m_hWnd)) {
    MINMAXINFO limits{};
    OnGetMinMaxInfo(&limits);
    // Programmed sizing, including growBy, passes through here as well. The limits depend on the
    // ink mode and the picture height, so those must be updated before the window is resized, or
    // the new size is cut to the old limits.
    pos->cx = std::clamp(pos->cx, int(limits.ptMinTrackSize.x), int(limits.ptMaxTrackSize.x));
    pos->cy = std::clamp(pos->cy, int(limits.ptMinTrackSize.y), int(limits.ptMaxTrackSize.y));
  }
  return Default();
}

// Returning TRUE tells Windows that the background is done, so the default erase does not paint
// over it.
BOOL CfrmInstantMsg::OnEraseBkgnd(CDC *dc) {
  fillAroundChildren(m_hWnd, dc->GetSafeHdc());
  return TRUE;
}

void CfrmInstantMsg::OnPaint() {
  CPaintDC dc(this);
  HFONT font = m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal)
                                    : reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), font);
  ::SetBkMode(dc.GetSafeHdc(), TRANSPARENT);
  ::SetTextColor(dc.GetSafeHdc(), ::GetSysColor(COLOR_BTNTEXT));
  drawLabelAbove(m_hWnd, dc.GetSafeHdc(), &m_list, text(IDS_USERS));
  drawLabelAbove(m_hWnd, dc.GetSafeHdc(), &m_pane, text(IDS_MESSAGE));
  if (m_bImageAttached)
    drawLabelAbove(m_hWnd, dc.GetSafeHdc(), &m_preview, text(IDS_IMAGE));
  ::SelectObject(dc.GetSafeHdc(), old);
}

// The note can be dragged by any bare part of its client area. The capture keeps the mouse
// messages coming when the pointer leaves the window during a fast move.
void CfrmInstantMsg::OnLButtonDown(UINT, CPoint point) {
  m_bDragging = true;
  m_dragOrigin = point;
  ::SetCapture(m_hWnd);
}

void CfrmInstantMsg::OnMouseMove(UINT, CPoint point) {
  if (!m_bDragging)
    return;
  CRect r;
  GetWindowRect(&r);
  // The point is relative to the window, which follows the pointer. With the left edge at 100, a
  // drag begun at x 10 and the pointer now at 14, the window moves to 104 and the pointer is at 10
  // in it again, so the origin never needs updating.
  SetWindowPos(nullptr, r.left + point.x - m_dragOrigin.x, r.top + point.y - m_dragOrigin.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CfrmInstantMsg::OnLButtonUp(UINT, CPoint) {
  if (!m_bDragging)
    return;
  m_bDragging = false;
  ::ReleaseCapture();
}

// ---- the picture ----

void CfrmInstantMsg::growBy(int height) {
  if (height == 0)
    return;
  CRect r;
  GetWindowRect(&r);
  SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CfrmInstantMsg::resetDrawing() {
  m_bImageDrawn = false;
  m_drawFrame.clearCanvas();
  m_drawFrame.discardSnapshots();
  m_nSnapshot = -1;
}

// The preview area for a picture of this size; the window grows by the difference.
void CfrmInstantMsg::attachPicture(SIZE picture, bool drawn) {
  // The first picture adds its own height plus the gap; a later one adds only the difference.
  // Replacing a preview 100 high by one 60 high grows the window by -40. The members are set
  // before growBy because the size limits and the layout read them.
  const CfrmInstantMsgLayout::Preview preview = CfrmInstantMsgLayout::previewFor(picture, kPreviewBorder);
  const int oldHeight = m_bImageAttached ? m_nImageHeight : 0;
  const bool wasAttached = m_bImageAttached;
  m_nScale = preview.scale;
  m_nImageWidth = preview.size.cx;
  m_nImageHeight = preview.size.cy;
  m_bImageDrawn = drawn;
  m_bImageAttached = true;
  growBy(m_nImageHeight - oldHeight + (wasAttached ? 0 : CfrmInstantMsgLayout::kPictureGap));
  layout();
}

CString CfrmInstantMsg::chooseImageFile() {
  CFileDialog dialog(TRUE, nullptr, m_strImageFile, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                     text(IDS_BMP_FILTER), this);
  // The dialog structure stores bare pointers, so title and folder are kept in locals that live
  // until DoModal returns.
  CString title = text(IDS_CHOOSE_IMAGE);
  CString folder = m_strImageFile.IsEmpty() ? getPicturesFolder() : folderOf(m_strImageFile);
  dialog.m_ofn.lpstrTitle = title;
  dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK)
    return CString();
  return dialog.GetPathName();
}

void CfrmInstantMsg::OnImport() { attachImageFile(chooseImageFile()); }

// All checks come before any change, so a cancelled dialog (empty path), the file already
// attached, or one that cannot be read or measured leaves the present picture alone.
void CfrmInstantMsg::attachImageFile(const CString &path) {
  if (path.IsEmpty() || path == m_strImageFile || !readable(path))
    return;
  const SIZE size = m_preview.getImageFileSize(path, 1, FALSE);
  if (size.cx <= 0 || size.cy <= 0)
    return;
  resetDrawing();
  const CfrmInstantMsgLayout::Preview preview = CfrmInstantMsgLayout::previewFor(size, kPreviewBorder);
  (void)preview;
  m_strImageFile = path;
  m_preview.setImageFile(path);
  attachPicture(size, false);
  updateSend();
  updateImageButtons();
}

// Opens the drawing window on the last drawing sent to the note, or on an empty canvas. The note
// is disabled meanwhile, which makes the drawing window act as modal; onDrawClose and onDrawSend
// each enable it again.
void CfrmInstantMsg::OnDraw() {
  m_drawFrame.SetWindowPos(nullptr, 0, 0, 320, 350, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_drawFrame.clearCanvas();
  if (m_nSnapshot != -1)
    m_drawFrame.restoreSnapshot(m_nSnapshot);
  m_drawFrame.CenterWindow(this);
  m_drawFrame.ShowWindow(SW_SHOW);
  EnableWindow(FALSE);
}

void CfrmInstantMsg::OnChange() {
  if (m_bImageDrawn)
    OnDraw();
  else
    OnImport();
}

void CfrmInstantMsg::onDrawClose() {
  // The note is enabled before the drawing window hides. In the other order Windows would find it
  // disabled and might activate some other application's window.
  EnableWindow(TRUE);
  m_drawFrame.ShowWindow(SW_HIDE);
  // Strokes made since the last send are dropped by going back to the kept snapshot.
  if (m_nSnapshot != -1)
    m_drawFrame.restoreSnapshot(m_nSnapshot);
}

void CfrmInstantMsg::onDrawSend() {
  EnableWindow(TRUE);
  m_drawFrame.ShowWindow(SW_HIDE);
  m_nSnapshot = m_drawFrame.saveSnapshot();
  HBITMAP picture = m_drawFrame.createBitmap(DC_COLOR_NONE);
  BITMAP info{};
  if (picture == nullptr || !::GetObject(picture, sizeof info, &info) || info.bmWidth == 0 || info.bmHeight == 0) {
    if (picture != nullptr)
      ::DeleteObject(picture);
    // an empty drawing sent is no picture: the one the note held goes
    OnRemove();
    return;
  }
  // A drawing has no file. Emptying the path also lets the user import the earlier file again,
  // which attachImageFile would otherwise refuse as already attached.
  m_strImageFile.Empty();
  attachPicture(SIZE{info.bmWidth, info.bmHeight}, true);
  m_preview.loadImage(picture, FALSE);
  m_preview.startRendering(m_nScale);
  updateSend();
  updateImageButtons();
}

void CfrmInstantMsg::OnRemove() {
  if (!m_bImageAttached)
    return;
  // The height is taken before the members are cleared, and they are cleared before growBy, so
  // that the window may shrink to the limits of a note without a picture.
  const int shrink = m_nImageHeight + CfrmInstantMsgLayout::kPictureGap;
  m_nImageWidth = m_nImageHeight = 0;
  m_nScale = 1;
  m_bImageAttached = false;
  m_bImageDrawn = false;
  m_strImageFile.Empty();
  // The button is about to be hidden and disabled. The focus moves on first, as a disabled control
  // holding it would leave the keyboard dead.
  if (GetFocus() == &m_remove)
    NextDlgCtrl();
  m_drawFrame.clearCanvas();
  m_drawFrame.discardSnapshots();
  m_nSnapshot = -1;
  m_preview.clear();
  growBy(-shrink);
  layout();
  updateSend();
  updateImageButtons();
}

void CfrmInstantMsg::OnPreviewLoaded(NMHDR *, LRESULT *result) {
  m_preview.startRendering(m_nScale);
  updateSend();
  updateImageButtons();
  *result = 0;
}

void CfrmInstantMsg::OnPreviewLoadFailed(NMHDR *, LRESULT *result) {
  // With the path gone, the same file can be chosen again for another try.
  m_strImageFile.Empty();
  updateSend();
  updateImageButtons();
  *result = 0;
}

void CfrmInstantMsg::OnPreviewRendered(NMHDR *, LRESULT *result) {
  updateSend();
  updateImageButtons();
  *result = 0;
}

// ---- ink ----

void CfrmInstantMsg::OnInkToggle() {
  if (!m_pane.isInkAvailable())
    return;
  const bool on = m_pane.getInkMode() == 0;
  m_pane.setInkMode(on ? 1 : 0);
  if (CAppPreferences *preferences = CAppPreferences::getInstance())
    preferences->setIMS_InkMode(on);
  m_ink.SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
  growBy(on ? kInkHeight : -kInkHeight);
  layout();
}

void CfrmInstantMsg::OnTranscribe() {
  // The button is an automatic check box, so its check has already changed when the click arrives
  // and this reads the new state.
  const bool on = m_transcribe.SendMessage(BM_GETCHECK) == BST_CHECKED;
  m_pane.setAutoRecognize(on ? 1 : 0);
  if (CAppPreferences *preferences = CAppPreferences::getInstance())
    preferences->setIMS_RecognizeInk(on);
}

void CfrmInstantMsg::OnEraseInk() {
  m_pane.clearInk();
  updateSend();
}

// ---- sending ----

void CfrmInstantMsg::OnOK() { OnSend(); }

void CfrmInstantMsg::OnSend() {
  if (m_pEngine == nullptr) {
    PostMessage(WM_CLOSE);
    return;
  }
  if (!m_send.IsWindowEnabled()) {
    // Enter on a note that cannot go yet: an empty note closes, one with content stays.
    if (isBlank())
      PostMessage(WM_CLOSE);
    return;
  }
  sendNote();
}

// Esc closes a blank note only, so a stray key press does not lose what was written.
void CfrmInstantMsg::OnCancel() {
  if (isBlank())
    PostMessage(WM_CLOSE);
}

// This looks at the attached flag and not at the preview as hasContent does, so a note whose
// picture is still loading is not taken for blank and closed.
bool CfrmInstantMsg::isBlank() {
  CString typed;
  m_pane.getWindowText(typed);
  return typed.IsEmpty() && !m_pane.hasInk() && !m_bImageAttached;
}

// Writes the note's picture to a new file in the temporary folder and returns its path in copy.
// With no picture it returns true and leaves copy untouched; false means that saving failed and
// the user has been told. Ink, a drawing and an imported file each have their own way of being
// saved.
bool CfrmInstantMsg::copyPicture(bool sendInk, CString &copy) {
  if (!sendInk && !m_bImageAttached)
    return true;
  LUM_CString folder, path;
  LUM_CApp::getInstance()->getAppTempDir(folder);
  CString extension = TEXT("bmp");
  if (!sendInk && !m_bImageDrawn) {
    const int dot = m_strImageFile.ReverseFind('.'), slash = m_strImageFile.ReverseFind('/');
    // A dot counts only after the last slash. "/a/pic.jpg" has its dot at 6 and slash at 2, giving
    // "jpg"; "/a/b.c/pic" has them at 4 and 6, so the extension is empty.
    extension = dot > slash ? m_strImageFile.Mid(dot + 1) : CString();
  }
  bool saved = LUM_CFile::getUniqueFileName(folder, TEXT("NEB"), static_cast<LPCTSTR>(extension), path) == 0;
  if (saved) {
    const CString target = static_cast<const TCHAR *>(path);
    if (sendInk)
      saved = m_pane.saveInkAsBitmap(target, 24, DC_COLOR_NONE) != 0;
    else if (m_bImageDrawn)
      saved = m_drawFrame.saveAsBitmapFile(target, 8, DC_COLOR_NONE);
    else
      saved = readable(m_strImageFile) && LUM_CDir::copy(static_cast<LPCTSTR>(m_strImageFile), path, 0) == 0;
    if (saved) {
      copy = target;
      return true;
    }
    // A failed save may leave a partial file under the reserved name, so it is deleted.
    std::remove(target);
  }
  // A note never leaves without the picture the user attached.
  MessageBox(text(IDS_CANNOT_SAVE), text(IDS_SEND_CAPTION), MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// Each early return leaves the note open with its content, so the user can change it and send
// again. The window closes only after the note has been handed to the engine.
void CfrmInstantMsg::sendNote() {
  bool sendInk = false;
  if (m_pane.getInkMode()) {
    if (m_transcribe.SendMessage(BM_GETCHECK) == BST_CHECKED)
      m_pane.recognizeInk();
    // what was not turned into text goes as the note's picture
    sendInk = m_pane.hasInk() != 0;
  }
  // A note carries one picture, and remaining ink would be a second, so the user has to give up
  // one of them.
  if (m_bImageAttached && sendInk) {
    MessageBox(text(IDS_IMAGE_AND_INK), text(IDS_SEND_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CString typed;
  m_pane.getWindowText(typed);
  CUIntArray recipients;
  bool allEnhanced = true, handheld = false;
  CGSI *gsi = m_pEngine->getGSI();
  for (int row = m_list.getNextItem(-1, 0); row != -1; row = m_list.getNextItem(row, 0)) {
    UINT user = UINT(m_list.getItemData(row));
    recipients.Add(user);
    if (!m_pEngine->userCanViewEnhancedMsgs(user))
      allEnhanced = false;
    LUM_MMS_TUserInfo info{};
    UINT id = user;
    if (gsi != nullptr && gsi->getRemoteUserInfo(id, info) && info.eDeviceType == LUM_MMS_EDeviceType_PPC)
      handheld = true;
  }
  // Asked before the copy is made, so that a refusal leaves no file behind.
  if ((m_bImageAttached || sendInk) && !allEnhanced &&
      MessageBox(text(IDS_ENHANCED_QUESTION), text(IDS_IMAGE_WARNING), MB_YESNO | MB_ICONQUESTION) == IDNO)
    return;
  CString copy;
  if (!copyPicture(sendInk, copy))
    return;
  // Only a depth above 24 raises the question: a 32-bit bitmap does, a 24-bit one does not, and a
  // file that is not a bitmap gives 0 and passes. A refusal here must delete the copy already
  // made.
  if (handheld && !copy.IsEmpty() && bitmapFileDepth(copy) > 24 &&
      MessageBox(text(IDS_DEPTH_QUESTION), text(IDS_IMAGE_WARNING), MB_YESNO | MB_ICONQUESTION) == IDNO) {
    std::remove(copy);
    return;
  }
  m_pEngine->sendInstantMsg(recipients, typed, copy, CString());
  // Closing is posted, not done directly, because destroying the window deletes this object while
  // its own handler is still running.
  PostMessage(WM_CLOSE);
}

// ---- messages and closing ----

LRESULT CfrmInstantMsg::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A registration that failed left the member at 0, which is also the value of WM_NULL. Without
  // the test against 0, such a message would be taken for a user update and its wParam read as a
  // pointer.
  if (message != 0 && message == m_uUserUpdate) {
    onUserUpdate(reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam));
    return 0;
  }
  if (message != 0 && message == m_uDrawClose) {
    onDrawClose();
    return 0;
  }
  if (message != 0 && message == m_uDrawSend) {
    onDrawSend();
    return 0;
  }
  if (message != 0 && message == m_uHyperlink) {
    // Link clicks are passed on to the engine's window and the handler returns at once, as
    // PostMessage does not wait.
    if (m_pEngine != nullptr)
      m_pEngine->PostMessage(m_uShellOpen, wParam, lParam);
    return 0;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

// The close box destroys the note whatever it holds. Without this handler the dialog would turn
// the close into a cancel, and OnCancel would keep a note with content open.
void CfrmInstantMsg::OnClose() { DestroyWindow(); }

void CfrmInstantMsg::OnDestroy() {
  for (CWnd *window : {static_cast<CWnd *>(&m_tips), static_cast<CWnd *>(&m_transcribe),
                       static_cast<CWnd *>(&m_import), static_cast<CWnd *>(&m_ink), static_cast<CWnd *>(&m_draw),
                       static_cast<CWnd *>(&m_erase), static_cast<CWnd *>(&m_preview), static_cast<CWnd *>(&m_pane),
                       static_cast<CWnd *>(&m_list), static_cast<CWnd *>(&m_drawFrame)})
    if (window->GetSafeHwnd() != nullptr)
      window->DestroyWindow();
  if (m_pEngine != nullptr) {
    CRect r;
    GetWindowRect(&r);
    // The window handle is still valid here, so the final position can be read and reported. The
    // picture's height goes along to storedHeight, because the window was made taller for a
    // picture that the next note will not have.
    m_pEngine->closeIMWindow(m_hWnd, r.left, r.top, r.Width(),
                             CfrmInstantMsgLayout::storedHeight(r.Height(), m_bImageAttached ? m_nImageHeight : 0));
  }
  CDialog::OnDestroy();
}
