// The pager manager's updates: each finds the pager of a kind and id (the oldest when two
// share them) and calls one of its operations; without a pager nothing happens.
#include "CPagerManager.h"

#include "CAppEngine_Internal.h"
#include "CfrmPagerKinds.h"

#include <cstdlib>

// The kind decides whether the downcast is valid, so a kind may be listed here just when its
// pagers derive from CfrmPagerProgress. A new kind with rows must be added, or its row updates
// will find nothing. A null from findPager stays null through the cast.
CfrmPagerProgress *CPagerManager::findProgress(EPagerKind kind, UINT id) const {
  switch (kind) {
  case EPagerKind_FTS:
  case EPagerKind_NORS:
  case EPagerKind_PSS:
  case EPagerKind_ICS:
  case EPagerKind_NIS:
  case EPagerKind_CARDCONTROL:
  case EPagerKind_CONNECTRESOURCE:
    return static_cast<CfrmPagerProgress *>(findPager(kind, id));
  default:
    return nullptr; // the other kinds have no progress rows
  }
}

// Fixes the kind to EPagerKind_FTS, which makes the downcast valid; offers, outgoing transfers and
// shared file downloads are all filed under it.
CfrmPagerFTS *CPagerManager::findTransfer(UINT transaction) const {
  return static_cast<CfrmPagerFTS *>(findPager(EPagerKind_FTS, transaction));
}

CfrmPagerSecurity *CPagerManager::findSecurity(UINT transaction) const {
  return static_cast<CfrmPagerSecurity *>(findPager(EPagerKind_SECURITY, transaction));
}

// Uses findPager rather than findProgress, so it also works for kinds without rows, such as chat
// or error pagers.
bool CPagerManager::setPagerHeaderText(EPagerKind kind, UINT id, const CString &text) {
  CfrmPager *pager = findPager(kind, id);
  if (pager == nullptr)
    return false;
  pager->setInfoLine(text);
  return true;
}

// The name is a row id written as digits: "42" addresses row 42, and text that does not start with
// a number gives 0. A missing pager returns true here, unlike in completeItem; otherwise the
// pager's own answer is passed on.
bool CPagerManager::advanceItem(EPagerKind kind, UINT id, const CString &name) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  return pager == nullptr || pager->advanceItemProgress(std::atoi(static_cast<LPCTSTR>(name)));
}

// Follows advanceItem in reading the row id from text and in returning true without a pager, but
// sets the given count instead of moving on by a step.
bool CPagerManager::setItemProgress(EPagerKind kind, UINT id, const CString &name, int count) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  return pager == nullptr || pager->setItemProgress(std::atoi(static_cast<LPCTSTR>(name)), count);
}

// True means that a pager with rows was found, not that it has the given item. The same holds for
// the other updates that end in a plain true.
bool CPagerManager::completeItem(EPagerKind kind, UINT id, int item) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->completeItem(item);
  return true;
}

bool CPagerManager::completeItemWithErrors(EPagerKind kind, UINT id, int item) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->completeItemWithErrors(item);
  return true;
}

// The return value tells whether the transfer still has a pager; what findItem makes of the item
// is not reported.
bool CPagerManager::findTransferItem(UINT transaction, int item) {
  CfrmPagerFTS *pager = findTransfer(transaction);
  if (pager == nullptr)
    return false;
  pager->findItem(item);
  return true;
}

bool CPagerManager::setItemStatusText(EPagerKind kind, UINT id, int item, const CString &text) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->setItemStatusText(item, text);
  return true;
}

bool CPagerManager::setItemProgressPos(EPagerKind kind, UINT id, int item, int position) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->setItemProgressPos(item, position);
  return true;
}

// Both calls are made before their results are combined. Written as one && expression, a failed
// first call would skip the status text.
bool CPagerManager::updateItem(EPagerKind kind, UINT id, int item, int position, const CString &text) {
  bool moved = setItemProgressPos(kind, id, item, position);
  bool written = setItemStatusText(kind, id, item, text);
  return moved && written;
}

// The kind test comes before the lookup because only print pagers have file lines, and the cast to
// CfrmPagerPSS would be invalid for another kind.
bool CPagerManager::addPrintFileLine(EPagerKind kind, UINT id, const CString &line, int indent) {
  if (kind != EPagerKind_PSS)
    return false;
  auto *pager = static_cast<CfrmPagerPSS *>(findPager(kind, id));
  if (pager == nullptr)
    return false;
  pager->addFileLine(line, indent);
  return true;
}

bool CPagerManager::setFileSaved(UINT transaction, int index, const CString &name) {
  CfrmPagerFTS *pager = findTransfer(transaction);
  if (pager == nullptr)
    return false;
  pager->setFileSaved(index, name);
  return true;
}

bool CPagerManager::setFileStatus(UINT transaction, int index, const CString &text) {
  CfrmPagerFTS *pager = findTransfer(transaction);
  if (pager == nullptr)
    return false;
  pager->setFileStatus(index, text);
  return true;
}

// Despite the general name, the one effect is to report a cancellation by the peer, with the value
// converted to int. Any kind of pager can receive it.
bool CPagerManager::setPagerValue(EPagerKind kind, UINT id, UINT value) {
  CfrmPager *pager = findPager(kind, id);
  if (pager == nullptr)
    return false;
  pager->peerCancelled(int(value));
  return true;
}

// This update and the three after it address row -2, the id under which the print status pagers
// add their row. Security pagers are not reached, as findProgress returns null for them; they have
// their own methods further down.
bool CPagerManager::showConnectionLost(EPagerKind kind, UINT id) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->showConnectionLost(-2);
  return true;
}

bool CPagerManager::showDenied(EPagerKind kind, UINT id) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->showDenied(-2);
  return true;
}

bool CPagerManager::showCancelled(EPagerKind kind, UINT id) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->showCancelled(-2);
  return true;
}

bool CPagerManager::showTimedOut(EPagerKind kind, UINT id) {
  CfrmPagerProgress *pager = findProgress(kind, id);
  if (pager == nullptr)
    return false;
  pager->showTimedOut(-2);
  return true;
}

bool CPagerManager::finishPager(EPagerKind kind, UINT id) {
  CfrmPager *pager = findPager(kind, id);
  if (pager == nullptr)
    return false;
  // completed() may run a box during which the pager is closed and deleted: only a pager still
  // in the queue is looked at afterwards.
  pager->completed();
  // The second search may give null when the pager has gone, so restackIfDocked has to accept
  // null. The result is true even then, because the pager was found and completed.
  restackIfDocked(findPager(kind, id));
  return true;
}

// The value goes to permissionRefused, so a call here always reports a refusal rather than setting
// a general state.
bool CPagerManager::setPagerState(EPagerKind kind, UINT id, int value) {
  CfrmPager *pager = findPager(kind, id);
  if (pager == nullptr)
    return false;
  pager->permissionRefused(value);
  return true;
}

// The replication pagers all have id 0; the peer names the row.
bool CPagerManager::showNoReplicaFound(int, int item) {
  auto *pager = static_cast<CfrmPagerNORS *>(findPager(EPagerKind_NORS, 0));
  if (pager == nullptr)
    return false;
  pager->showNoReplicaFound(item);
  return true;
}

bool CPagerManager::showTimeMisalignment(int, int item) {
  auto *pager = static_cast<CfrmPagerNORS *>(findPager(EPagerKind_NORS, 0));
  if (pager == nullptr)
    return false;
  pager->showTimeMisalignment(item);
  return true;
}

// The first parameter is ignored, as in the neighbouring replication updates: the search always
// uses id 0 and the item alone selects the row.
bool CPagerManager::showReplicationBusy(int, int item) {
  auto *pager = static_cast<CfrmPagerNORS *>(findPager(EPagerKind_NORS, 0));
  if (pager == nullptr)
    return false;
  pager->showBusy(item);
  return true;
}

// Returns -1 when no replication pager is open, so callers should test for it before using the
// result as an item.
int CPagerManager::getReplicationItem(int peer) {
  auto *pager = static_cast<CfrmPagerNORS *>(findPager(EPagerKind_NORS, 0));
  return pager != nullptr ? pager->getItem(peer) : -1;
}

bool CPagerManager::setReplicationStatistics(
    int, const CList<CNORSDatabaseStats, const CNORSDatabaseStats &> &statistics) {
  auto *pager = static_cast<CfrmPagerNORS *>(findPager(EPagerKind_NORS, 0));
  if (pager == nullptr)
    return false;
  pager->setStatistics(statistics);
  return true;
}

// Searches for LOCAL_ICS, the id of the local sharing pagers. A request pager is filed under its
// peer's id and is not meant by this call.
bool CPagerManager::startInternetSharingConnect() {
  auto *pager = static_cast<CfrmPagerICS *>(findPager(EPagerKind_ICS, LOCAL_ICS));
  if (pager == nullptr)
    return false;
  pager->startConnecting();
  return true;
}

// The pager is used again for restacking without a new search, unlike in finishPager. This and the
// next two methods therefore need the operation they call to leave the pager alive.
bool CPagerManager::showSecurityPeerCancelled(UINT transaction) {
  CfrmPagerSecurity *pager = findSecurity(transaction);
  if (pager == nullptr)
    return false;
  pager->showCancelledByInitiator();
  restackIfDocked(pager);
  return true;
}

bool CPagerManager::showSecurityDenied(UINT transaction) {
  CfrmPagerSecurity *pager = findSecurity(transaction);
  if (pager == nullptr)
    return false;
  pager->showDenied();
  restackIfDocked(pager);
  return true;
}

bool CPagerManager::showSecurityTimedOut(UINT transaction) {
  CfrmPagerSecurity *pager = findSecurity(transaction);
  if (pager == nullptr)
    return false;
  pager->showTimedOut();
  restackIfDocked(pager);
  return true;
}

// Searches by user instead of transaction, starting at the head of the queue, and stops at the
// first active match, so one call flashes at most one pager. False tells the caller that this user
// has no active security pager.
bool CPagerManager::flashSecurityPager(int user) {
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    // GetNext has already moved the position on, so the continue below cannot loop on one entry.
    // The kind must be tested before the cast to CfrmPagerSecurity.
    auto *entry = static_cast<Entry *>(mutableList(m_queue).GetNext(at));
    if (entry->kind != EPagerKind_SECURITY)
      continue;
    auto *pager = static_cast<CfrmPagerSecurity *>(entry->pager);
    if (pager->getPeerUser() == user && pager->isActive()) {
      pager->startFlashing();
      return true;
    }
  }
  return false;
}
