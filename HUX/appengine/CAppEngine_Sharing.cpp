// Internet connection sharing: the checks and questions before this machine shares its
// connection, the flow that makes it a client of a peer's shared connection, the service's
// events in the connection-sharing pagers, and the small queries of the main window.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CPagerManager.h"
#include "CUIScheme.h"
#include "CfrmICSViewer.h"
#include "CfrmMain.h"
#include "GSI_Records.h"
#include "GUI_Utils.h"
#include "NEB_CDialogBase.h"
#include "resource.h"

#include <memory>

namespace {

// The pager and row of this machine's own sharing status. As UINT the -2 becomes 0xFFFFFFFE, far
// from small request numbers, which onICSRequestCancel uses as pager ids of the same kind.
constexpr UINT kSharingPager = UINT(-2);
constexpr int kSharingRow = -2;

// Indexed by the status code, 0 to 49. Slot 25 repeats the text of 24, since both belong to the
// same step in onICSStatus. No slot is empty, so getICSStatusText needs only a range check.
const UINT kSharingStatusTexts[50] = {
    IDS_ICS_STATUS_0,  IDS_ICS_STATUS_1,  IDS_ICS_STATUS_2,  IDS_ICS_STATUS_3,  IDS_ICS_STATUS_4,
    IDS_ICS_STATUS_5,  IDS_ICS_STATUS_6,  IDS_ICS_STATUS_7,  IDS_ICS_STATUS_8,  IDS_ICS_STATUS_9,
    IDS_ICS_STATUS_10, IDS_ICS_STATUS_11, IDS_ICS_STATUS_12, IDS_ICS_STATUS_13, IDS_ICS_STATUS_14,
    IDS_ICS_STATUS_15, IDS_ICS_STATUS_16, IDS_ICS_STATUS_17, IDS_ICS_STATUS_18, IDS_ICS_STATUS_19,
    IDS_ICS_STATUS_20, IDS_ICS_STATUS_21, IDS_ICS_STATUS_22, IDS_ICS_STATUS_23, IDS_ICS_STATUS_24,
    IDS_ICS_STATUS_24, IDS_ICS_STATUS_26, IDS_ICS_STATUS_27, IDS_ICS_STATUS_28, IDS_ICS_STATUS_29,
    IDS_ICS_STATUS_30, IDS_ICS_STATUS_31, IDS_ICS_STATUS_32, IDS_ICS_STATUS_33, IDS_ICS_STATUS_34,
    IDS_ICS_STATUS_35, IDS_ICS_STATUS_36, IDS_ICS_STATUS_37, IDS_ICS_STATUS_38, IDS_ICS_STATUS_39,
    IDS_ICS_STATUS_40, IDS_ICS_STATUS_41, IDS_ICS_STATUS_42, IDS_ICS_STATUS_43, IDS_ICS_STATUS_44,
    IDS_ICS_STATUS_45, IDS_ICS_STATUS_46, IDS_ICS_STATUS_47, IDS_ICS_STATUS_48, IDS_ICS_STATUS_49};

// The host readiness values that end the sharing flow with a plain box.
UINT hostReadinessText(int readiness) {
  // Values 0 and 19 do not reach this point: connectToICSHost goes on with 0 and shows a box of
  // its own for 19.
  switch (readiness) {
  case 18:
    return IDS_ICS_RRAS_PROBLEM;
  case 20:
    return IDS_ICS_NO_NETSH;
  case 21:
    return IDS_ICS_NO_PRIVATE;
  case 22:
    return IDS_ICS_NO_INTERNET;
  case 24:
    return IDS_ICS_PARTIAL_UNINSTALL;
  case 25:
    return IDS_ICS_XP_FIREWALL;
  default:
    return IDS_ICS_UNKNOWN_READINESS;
  }
}

UINT clientReadinessText(int readiness) {
  // A client knows fewer cases than a host. Value 20 gives the same text in both, while 21 has a
  // text for hosts and counts as unknown here.
  switch (readiness) {
  case 23:
    return IDS_ICS_ALREADY_AVAILABLE;
  case 20:
    return IDS_ICS_NO_NETSH;
  case 24:
    return IDS_ICS_PARTIAL_UNINSTALL;
  default:
    return IDS_ICS_UNKNOWN_READINESS;
  }
}

} // namespace

void CAppEngine::showSharingBox(UINT text, UINT caption, UINT type) {
  showEngineBox(m_pMainWnd, engineString(text), engineString(caption), type);
}

bool CAppEngine::isICSAvailable() { return m_pGSI != nullptr && m_pGSI->isICSAvailable(); }

bool CAppEngine::isICSIdle() { return m_pGSI != nullptr && m_pGSI->getICSStatus() == 0; }

bool CAppEngine::queryICSHostUser(UINT &user) {
  // Preset, so that the caller does not read an old id when no host is found.
  user = UINT(-1);
  if (m_pGSI == nullptr)
    return false;
  if (m_pGSI->getICSHostUser(user))
    return true;
  // No host is still a success as long as the client side reports no error, so true does not prove
  // that user holds a real id. getICSHostUserId is the stricter query.
  return m_pGSI->getICSError() == 0;
}

bool CAppEngine::getICSHostUser() {
  // The id is thrown away; the result follows queryICSHostUser and can be true without a host.
  UINT scratch = 0;
  return queryICSHostUser(scratch);
}

bool CAppEngine::getICSHostUserId(UINT &user) {
  user = UINT(-1);
  return m_pGSI != nullptr && m_pGSI->getICSHostUser(user);
}

// Shows nothing itself, it only answers. Hosting gives true, using a peer's connection gives
// false, and otherwise it depends on whether this machine has a public network.
bool CAppEngine::showICSStatus() {
  if (m_pGSI == nullptr)
    return false;
  if (m_pGSI->isICSHosting())
    return true;
  UINT host = 0;
  if (m_pGSI->getICSHostUser(host))
    return false;
  CList<CString, LPCTSTR> publicNetworks;
  // The first argument picks the list: 0 fills the public networks, 1 the private ones.
  m_pGSI->getICSState(0, publicNetworks);
  return !publicNetworks.IsEmpty();
}

bool CAppEngine::isICSClientIdle() { return m_pGSI == nullptr || m_pGSI->isICSClientConnected(); }

bool CAppEngine::isICSHosting() { return m_pGSI != nullptr && m_pGSI->isICSHosting(); }

CString CAppEngine::getICSStatusText(int code) {
  // Codes outside the table, such as -1 or 50, get the unknown text.
  return engineString(code >= 0 && code <= 49 ? kSharingStatusTexts[code] : IDS_ICS_STATUS_UNKNOWN);
}

// True means that the caller may go on: the question is switched off, there is no service, no
// firewall is in the way, or the user said yes.
bool CAppEngine::confirmFirewallShutdown() {
  NEB_ICS_IService *service = m_pGSI != nullptr ? m_pGSI->getICSService() : nullptr;
  if ((m_pPreferences != nullptr && !m_pPreferences->getPromptFwIcsService()) || service == nullptr)
    return true;
  char inTheWay = 0;
  service->isFirewallInTheWay(&inTheWay);
  if (inTheWay == 0)
    return true;
  NEB_DialogContent content = engineDialogContent(IDS_ICS_FIREWALL_CAPTION, IDS_ICS_FIREWALL_TEXT);
  addDialogButton(content, IDS_YES, 1);
  addDialogButton(content, IDS_NO, 2);
  addDialogButton(content, IDS_HELP, 50);
  content.checkText = engineString(IDS_ICS_FIREWALL_CHECK);
  NEB_CDialog dialog(content, m_pMainWnd);
  dialog.setHelpTopic(TEXT("#ShutdownWindowsFirewall"));
  // Only the Yes button ends the dialog with 1; any other way of closing it counts as no.
  bool yes = dialog.DoModal() == 1;
  // The check box is stored whatever the answer was. From then on the function returns true
  // without asking.
  if (dialog.getCheckState() == 1 && m_pPreferences != nullptr)
    m_pPreferences->setPromptFwIcsService(false);
  return yes;
}

// Makes this machine the host: the checks come first, then the choice of networks, then the final
// question, and only then is the service told to start. Leaving at an earlier step has changed
// nothing in the service.
void CAppEngine::connectToICSHost() {
  if (m_pGSI == nullptr || !confirmFirewallShutdown())
    return;
  int readiness = m_pGSI->getICSStatus();
  if (readiness == 19) {
    NEB_DialogContent content = engineDialogContent(IDS_FILTER_INTERNET, IDS_ICS_RRAS_RUNNING);
    // The buttons return 2 and 9, and only 9 opens the help topic. Sharing ends here in either
    // case.
    addDialogButton(content, IDS_OK, 2);
    addDialogButton(content, IDS_HELP, 9);
    NEB_CDialog dialog(content, m_pMainWnd);
    if (dialog.DoModal() == 9)
      showHelpTopic(CString("#RRASRunning"));
    return;
  }
  if (readiness != 0) {
    showSharingBox(hostReadinessText(readiness), IDS_FILTER_INTERNET, MB_OK | MB_ICONWARNING);
    return;
  }
  CList<CString, LPCTSTR> privateNetworks, publicNetworks;
  m_pGSI->getICSState(1, privateNetworks);
  m_pGSI->getICSState(0, publicNetworks);
  // The private side is tested first, so a machine with neither kind of network gets the text for
  // both, and one that lacks only the private side gets the narrower text.
  if (privateNetworks.IsEmpty()) {
    showSharingBox(publicNetworks.IsEmpty() ? IDS_ICS_NO_NETWORKS : IDS_ICS_NO_PRIVATE, IDS_FILTER_INTERNET,
                   MB_OK | MB_ICONWARNING);
    return;
  }
  if (publicNetworks.IsEmpty()) {
    showSharingBox(IDS_ICS_NO_INTERNET, IDS_FILTER_INTERNET, MB_OK | MB_ICONWARNING);
    return;
  }
  CString privateName, publicName;
  // With exactly one network of each kind there is nothing to choose. Two private and one public
  // already open the selection dialog.
  if (privateNetworks.GetCount() == 1 && publicNetworks.GetCount() == 1) {
    privateName = privateNetworks.GetHead();
    publicName = publicNetworks.GetHead();
  } else if (!selectSharingNetworks(privateNetworks, publicNetworks, privateName, publicName)) {
    return;
  }
  if (showEngineBox(m_pMainWnd, engineString(IDS_ICS_SHARE_QUESTION), engineString(IDS_ICS_SHARED_INTERNET),
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The status pager opens before the service starts, as the status codes that follow write into
  // it.
  if (m_pPagerManager != nullptr)
    m_pPagerManager->showInternetSharingStatus();
  // The public name goes first here, the reverse of selectSharingNetworks; both are strings, so
  // the compiler would not notice a swap.
  m_pGSI->startICSHosting(publicName, privateName);
}

void CAppEngine::stopICSHosting() {
  if (m_pPagerManager != nullptr)
    m_pPagerManager->showInternetSharingStatus();
  if (m_pGSI != nullptr)
    m_pGSI->stopICSHosting();
}

void CAppEngine::disconnectFromICSHost() {
  if (m_pPagerManager != nullptr)
    m_pPagerManager->showInternetSharingStatus();
  if (m_pGSI != nullptr)
    m_pGSI->disconnectFromICSHost();
}

// The client side. users is both input and output: if it does not hold exactly one user, it is
// emptied and filled again by the picker.
void CAppEngine::useSharedInternet(CUserInfoList &users) {
  if (m_pGSI == nullptr)
    return;
  // Client readiness comes from getICSError, while the host side reads getICSStatus; each has its
  // own text function.
  int readiness = m_pGSI->getICSError();
  if (readiness != 0) {
    showSharingBox(clientReadinessText(readiness), IDS_ICS_SHARED_INTERNET, MB_OK | MB_ICONWARNING);
    return;
  }
  if (users.GetCount() != 1) {
    // Emptied first because the picker leaves out users already in the list and shows them as
    // preselected.
    users.RemoveAll();
    selectUsers(users, engineString(IDS_ICS_SHARED_INTERNET), engineString(IDS_ICS_SELECT_USER), 142, 1, 1, 0);
    if (users.GetCount() != 1)
      return;
  }
  CUserInfo host = users.GetHead();
  if (showEngineBox(m_pMainWnd, engineFormat(IDS_ICS_USE_QUESTION, {host.m_strName}),
                    engineString(IDS_ICS_SHARED_INTERNET), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CList<CString, LPCTSTR> privateNetworks;
  m_pGSI->getICSState(1, privateNetworks);
  CString network;
  // Two or more private networks need a choice, a single one is taken as it is, and none ends the
  // flow with an error box.
  if (privateNetworks.GetCount() >= 2) {
    if (!selectPrivateNetwork(privateNetworks, network))
      return;
  } else if (privateNetworks.GetCount() == 1) {
    network = privateNetworks.GetHead();
  } else {
    showSharingBox(IDS_ICS_NO_PRIVATE_CLIENT, IDS_FILTER_INTERNET, MB_OK | MB_ICONERROR);
    return;
  }
  // The pager for the chosen host is up before the request leaves, so a quick answer finds it.
  if (m_pPagerManager != nullptr)
    m_pPagerManager->showInternetSharingUser(host);
  m_pGSI->sendICSRequest(UINT(host.m_nUserId), network);
}

bool CAppEngine::selectPrivateNetwork(const CList<CString, LPCTSTR> &networks, CString &name) {
  CfrmSelectPrivateNetwork dialog(m_pMainWnd, networks);
  if (dialog.DoModal() != IDOK)
    return false;
  name = dialog.getSelectedNetwork();
  return true;
}

bool CAppEngine::selectSharingNetworks(const CList<CString, LPCTSTR> &privateNetworks,
                                       const CList<CString, LPCTSTR> &publicNetworks, CString &privateName,
                                       CString &publicName) {
  // The dialog takes the public list first, the other way round from this function's own
  // parameters. On cancel both names stay as they were.
  CfrmSelectNetworks dialog(m_pMainWnd, publicNetworks, privateNetworks);
  if (dialog.DoModal() != IDOK)
    return false;
  privateName = dialog.m_strPrivateNetwork;
  publicName = dialog.m_strPublicNetwork;
  return true;
}

void CAppEngine::showICSViewer() {
  // One viewer at a time: a second call only brings the open one to the front.
  if (m_pInternetSharingDlg != nullptr) {
    ::SetForegroundWindow(m_pInternetSharingDlg->GetSafeHwnd());
    return;
  }
  auto *viewer = new CfrmICSViewer(m_pScheme);
  m_pInternetSharingDlg = viewer;
  viewer->create(this);
  // Used when no preferences exist; closeICSViewer writes the values that are read here.
  int x = 0, y = 0, width = 200, height = 200;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getICSViewerPos(x, y);
    m_pPreferences->getICSViewerSize(width, height);
  }
  restoreWindowPlacement(viewer, x, y, width, height);
  addOpenWindow(engineString(IDS_ICS_CONNECTED_USERS), viewer->GetSafeHwnd());
  keepWindowOnScreen(viewer);
  viewer->ShowWindow(SW_SHOW);
}

// Must run while the viewer's window still exists, because its handle and rectangle are read here.
// The object is not deleted; clearing the pointer stops the forwarding of client rows and lets
// showICSViewer create a new one.
void CAppEngine::closeICSViewer() {
  if (m_pInternetSharingDlg == nullptr)
    return;
  removeOpenWindow(m_pInternetSharingDlg->GetSafeHwnd());
  if (m_pPreferences != nullptr) {
    CRect rect;
    m_pInternetSharingDlg->GetWindowRect(&rect);
    m_pPreferences->setICSViewerPos(rect.left, rect.top);
    m_pPreferences->setICSViewerSize(rect.Width(), rect.Height());
  }
  m_pInternetSharingDlg = nullptr;
}

// Reads the connected clients from the service and appends them to the list. Entries already in it
// stay, so the caller must pass an empty list to get only the clients.
void CAppEngine::setICSClients(CUserInfoList &clients) {
  if (m_pGSI == nullptr)
    return;
  CList<UINT, UINT> ids;
  m_pGSI->getICSClients(ids);
  for (POSITION at = ids.GetHeadPosition(); at != nullptr;) {
    CUserInfo entry;
    entry.m_nUserId = int(ids.GetNext(at));
    entry.m_strName = getUserDisplayName(entry.m_nUserId);
    clients.AddTail(entry);
  }
}

void CAppEngine::disconnectICSClient(UINT user) {
  // Does nothing unless this machine is the host at the moment.
  if (m_pGSI != nullptr && m_pGSI->isICSHosting())
    m_pGSI->disconnectICSClient(user);
}

void CAppEngine::onICSRequest(UINT user, int request) {
  CString name;
  // A request from an unknown sender is dropped here without a pager.
  if (!knownSender(user, name))
    return;
  m_pPagerManager->showInternetSharingRequest(user, name, request);
}

void CAppEngine::onICSRequestCancel(int request) {
  // The request number serves both as the pager's id and as the value set on it.
  if (m_pPagerManager != nullptr)
    m_pPagerManager->setPagerValue(EPagerKind(8), UINT(request), UINT(request));
}

void CAppEngine::onICSStatus(int code) {
  // The same range as the text table, so a valid code has its own text below.
  if (m_pPagerManager == nullptr || code < 0 || code > 49)
    return;
  const EPagerKind kind = EPagerKind(8);
  CString text = getICSStatusText(code);
  switch (code) {
  // The connect pager is started first, since the text is written into its row.
  case 24:
  case 25:
    m_pPagerManager->startInternetSharingConnect();
    m_pPagerManager->setItemStatusText(kind, kSharingPager, kSharingRow, text);
    break;
  // Four codes end as a denial; the pager gets no status text for them here.
  case 26:
  case 27:
  case 28:
  case 31:
    m_pPagerManager->showDenied(kind, kSharingPager);
    break;
  case 29:
    m_pPagerManager->showTimedOut(kind, kSharingPager);
    break;
  case 30:
    m_pPagerManager->setPagerState(kind, kSharingPager, 1);
    break;
  // The bar is set to 95 together with the text, and finishPager then closes the step.
  case 46:
  case 48:
  case 49:
    m_pPagerManager->updateItem(kind, kSharingPager, kSharingRow, 95, text);
    m_pPagerManager->finishPager(kind, kSharingPager);
    break;
  // Finished like the group above, but by a value set on the pager instead of a status text.
  case 47:
    m_pPagerManager->setPagerValue(kind, kSharingPager, kSharingPager);
    m_pPagerManager->finishPager(kind, kSharingPager);
    break;
  // The remaining codes, 0 for example, only change the text of the row and leave the pager's
  // state alone.
  default:
    m_pPagerManager->setItemStatusText(kind, kSharingPager, kSharingRow, text);
    break;
  }
}

void CAppEngine::onICSHostDisconnect(CICSDisconnectRecord *record) {
  std::unique_ptr<CICSDisconnectRecord> owned(record);
  // A null record is accepted and means that no details are known: the general connection lost
  // text is shown.
  if (record == nullptr) {
    if (m_pPagerManager != nullptr)
      m_pPagerManager->showError(engineString(IDS_ICS_SHARED_INTERNET), engineString(IDS_ICS_CONNECTION_LOST));
    return;
  }
  CString name = getUserDisplayName(int(record->m_hHost));
  // The text is marked up: the host's name shows as it stands.
  CString literal = pagerLiteral(name);
  CString text;
  // Reasons 0 to 2 name the host, or use a general word when no name is known; any other reason
  // gives the general text.
  switch (record->m_nReason) {
  case 0:
    text = engineFormat(IDS_ICS_HOST_DISCONNECTED, {name.IsEmpty() ? engineString(IDS_ICS_THE_HOST) : literal});
    break;
  case 1:
    text = engineFormat(IDS_ICS_HOST_SHUTTING_DOWN, {name.IsEmpty() ? engineString(IDS_ICS_HOST) : literal});
    break;
  case 2:
    text = engineFormat(IDS_ICS_HOST_LOST, {name.IsEmpty() ? engineString(IDS_ICS_HOST) : literal});
    break;
  default:
    text = engineString(IDS_ICS_CONNECTION_LOST);
    break;
  }
  if (m_pPagerManager == nullptr)
    return;
  // The plain name goes in as its own argument, while the text already contains the escaped form.
  m_pPagerManager->showInternetSharingDisconnect(int(record->m_hHost), name, text);
  m_pPagerManager->startInternetSharingConnect();
}
