/*
 * Turns the numeric status values of an instant network switch into texts on the card control
 * pager and states of the main window. Connecting or disconnecting opens the pager, the values in
 * between add to it, and an end value finishes it and sets the main window's button. The pager is
 * looked up anew for each status, so one that is absent is simply passed over. One flag,
 * m_bRenewalFailed, carries a failed renewal forward to the end of the switch. Removal of the card
 * and the return of power arrive through an entry of their own.
 */
#include "CCardControlMgr.h"

#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CPagerManager.h"
#include "CfrmMain.h"
#include "CfrmPagerKinds.h"
#include "resource.h"

#include <new>

namespace {
// The text of each status value, by value; 0 for the value without a text.
const UINT kStatusTexts[] = {
    IDS_CC_FAIL_TO_SET_SSID, IDS_CC_FAIL_TO_SET_NETWORK_MODE, IDS_CC_FAIL_TO_SET_WEP_STATUS,
    IDS_CC_FAIL_TO_STOP_SERVICE, IDS_CC_FAIL_TO_START_SERVICE, IDS_CC_FAIL_TO_INIT_NDIS, IDS_CC_NO_NIC,
    IDS_CC_RENEWING_IP, IDS_CC_RELEASING_IP, IDS_CC_FAIL_TO_RENEW_IP_IN, IDS_CC_FAIL_TO_RENEW_IP_OUT,
    IDS_CC_CONNECTION_BRIDGED, IDS_CC_BRIDGE_DETECTED, IDS_CC_MEDIA_DISCONNECTED, IDS_CC_NULL_ADDR,
    IDS_CC_BAD_IP_ADDR, IDS_CC_PRIVATE_ADDR_NOT_FROM_LOCAL_DHCP, 0, IDS_CC_CONNECTING, IDS_CC_CONNECTED,
    IDS_CC_DISCONNECTING, IDS_CC_RESTORING_SETTINGS, IDS_CC_DISCONNECTED, IDS_CC_WAITING_FOR_NETWORK_ADDRESS,
    IDS_CC_RECEIVED_NETWORK_ADDRESS, IDS_CC_WAITING_FOR_MEDIA, IDS_CC_MEDIA_CONNECTED, IDS_CC_WAITING_FOR_OTHER_USERS,
    IDS_CC_ABORTED, IDS_CC_SUCCEEDED, IDS_CC_SUCCEEDED_WITH_WARNINGS, IDS_CC_ABORTED, IDS_CC_FAILED};
// The table has 33 entries, so valid status values run from 0 to 32.
constexpr UINT kStatusCount = sizeof kStatusTexts / sizeof kStatusTexts[0];

// These values are positions in kStatusTexts, so an entry inserted there shifts them all. Value 28
// shares its text with kAborted, but only 31 ends the operation; 28 is reported like any progress
// step.
enum : UINT {
  kNoNic = 6,
  kRenewInFailed = 9,
  kRenewOutFailed = 10,
  kBridged = 11,
  kBridgeDetected = 12,
  kMediaDisconnected = 13,
  kNullAddress = 14,
  kBadAddress = 15,
  kForeignAddress = 16,
  kConnecting = 18,
  kDisconnecting = 20,
  kWaitingForOthers = 27,
  kSucceeded = 29,
  kSucceededWithWarnings = 30,
  kAborted = 31,
  kFailed = 32
};

// Gives null when there is no pager manager, no open card control pager, or a pager of another
// type; callers must test the result.
CfrmPagerCardControl *cardControlPager() {
  CPagerManager *pagers = CPagerManager::getInstance();
  if (pagers == nullptr)
    return nullptr;
  return dynamic_cast<CfrmPagerCardControl *>(pagers->findPager(EPagerKind_CARDCONTROL, 0));
}

CfrmMain *cardMainWindow() { return CfrmMain::getInstance(); }
} // namespace

CCardControlMgr *CCardControlMgr::s_pInstance = nullptr;

// The object is made on first use. The result can be null, since the nothrow form of new reports
// lack of memory that way.
CCardControlMgr *CCardControlMgr::getInstance() {
  if (s_pInstance == nullptr)
    s_pInstance = new (std::nothrow) CCardControlMgr();
  return s_pInstance;
}

// The static pointer is cleared before the delete, so it never refers to a half-destroyed object.
// A later getInstance() makes a new one.
void CCardControlMgr::release() {
  CCardControlMgr *instance = s_pInstance;
  s_pInstance = nullptr;
  delete instance;
}

// Leaves the text untouched for 17 and for values past the table, so the caller should pass in an
// empty string.
void CCardControlMgr::getStatusText(UINT status, CString &text) {
  if (status < kStatusCount && kStatusTexts[status] != 0)
    text = engineString(kStatusTexts[status]);
}

void CCardControlMgr::onCardControlStatus(UINT status) {
  CString text;
  getStatusText(status, text);
  switch (status) {
  case kConnecting:
  case kDisconnecting:
    beginOperation(status == kConnecting, text);
    break;
  case kNoNic:
    reportWithLine(text, IDS_CC_LINE_NO_NIC);
    if (CfrmPagerCardControl *pager = cardControlPager())
      pager->setHelpTopic("#InstantNetworksCompatibility");
    break;
  case kRenewInFailed:
    reportWithLine(text, IDS_CC_LINE_RENEW_IN);
    break;
  case kBridged:
    reportWithLine(text, IDS_CC_LINE_BRIDGED);
    break;
  case kBridgeDetected:
    reportWithLine(text, IDS_CC_LINE_BRIDGE_DETECTED);
    break;
  // These four add a line but leave the pager's item status text alone. The main window is told
  // even when no pager is open, and only a bad address also disables Cancel.
  case kMediaDisconnected:
  case kNullAddress:
  case kBadAddress:
  case kForeignAddress:
    if (CfrmPagerCardControl *pager = cardControlPager()) {
      pager->addStatusLine(text);
      if (status == kBadAddress)
        pager->disableCancel();
    }
    if (CfrmMain *main = cardMainWindow())
      main->showAddressWarning(status);
    break;
  case kWaitingForOthers:
    report(text);
    if (CfrmPagerCardControl *pager = cardControlPager()) {
      pager->setItemProgressPos(-1, 0);
      pager->setSwitching();
      pager->Invalidate();
    }
    break;
  case kSucceeded:
  case kSucceededWithWarnings:
  case kAborted:
  case kFailed:
    endOperation(status, text);
    break;
  case 17: // nothing to show
  case 23: // the address wait and the media wait have texts but are not shown
  case 25:
    break;
  // The remaining table values, such as 7, 19 or 28, are shown with their own text. Values of 33
  // and above are ignored.
  default:
    if (status < kStatusCount) {
      // Remembered until endOperation(), where it changes how a following failure is judged. The
      // renewal on the way in, value 9, does not set it.
      if (status == kRenewOutFailed)
        m_bRenewalFailed = TRUE;
      report(text);
    }
    break;
  }
}

// The main window's button is reset first, so this happens even when no pager can be shown. The
// status text is set both as the item's status and as the first line.
void CCardControlMgr::beginOperation(bool entering, const CString &text) {
  if (CfrmMain *main = cardMainWindow())
    main->resetInstantNetworkButton();
  CPagerManager *pagers = CPagerManager::getInstance();
  if (pagers == nullptr)
    return;
  CfrmPager *shown = entering ? pagers->showEnteringInstantNetwork() : pagers->showLeavingInstantNetwork();
  auto *pager = dynamic_cast<CfrmPagerCardControl *>(shown);
  if (pager == nullptr)
    return;
  pager->setItemStatusText(-1, text);
  pager->startProgressTimer();
  pager->addStatusLine(text);
}

void CCardControlMgr::report(const CString &text) {
  if (CfrmPagerCardControl *pager = cardControlPager()) {
    pager->setItemStatusText(-1, text);
    pager->addStatusLine(text);
  }
}

// Unlike report(), the item's status and the added line differ: the status value's own text goes
// to the first, the string named by the line argument to the second.
void CCardControlMgr::reportWithLine(const CString &text, UINT line) {
  if (CfrmPagerCardControl *pager = cardControlPager()) {
    pager->setItemStatusText(-1, text);
    pager->addStatusLine(engineString(line));
  }
}

// The end of a switch: the pager finishes and the main window's state flips when the switch
// completed. A failure after a failed renewal on the way out still left the network.
void CCardControlMgr::endOperation(UINT status, const CString &text) {
  bool completed = status == kSucceeded || status == kSucceededWithWarnings;
  if (CfrmPagerCardControl *pager = cardControlPager()) {
    if (completed) {
      report(text);
    } else {
      pager->setItemStatusText(-1, text);
      pager->addStatusLine(engineString(IDS_CC_SETTINGS_RESTORED));
    }
    pager->setItemProgressPos(-1, 100);
    pager->setEnded();
  }
  if (CPagerManager *pagers = CPagerManager::getInstance())
    pagers->finishPager(EPagerKind_CARDCONTROL, 0);
  // The pager has already been given the text for restored settings; only the button is affected
  // here. Status 10 followed by 32 therefore sets the button with 1, while 32 alone sets it with
  // 0. The flag is cleared so that it does not colour the next failure.
  if (status == kFailed && m_bRenewalFailed) {
    m_bRenewalFailed = FALSE;
    completed = true;
  }
  if (CfrmMain *main = cardMainWindow())
    main->setInstantNetworkButton(completed ? 1 : 0);
}

// Events other than 1 and 2 are ignored.
void CCardControlMgr::onWirelessCardAvailability(UINT event) {
  CfrmMain *main = cardMainWindow();
  if (event == 1) { // the card was removed
    // Stays 0 when the service cannot be reached, so the message is then the one for a network
    // without a static address.
    char staticAddress = 0;
    CGSI *gsi = CGSI::getInstance();
    if (gsi != nullptr && gsi->getVRENService() != nullptr)
      gsi->getVRENService()->IsInstantNetworkUsingStaticIpMethod(&staticAddress);
    if (main != nullptr)
      main->showLeftInstantNetworkMessage(staticAddress != 0);
  } else if (event == 2) { // power came back
    if (main != nullptr)
      main->askRejoinInstantNetwork();
  }
}
