/*
 * Keeps the queue of notification windows and the stack they form on the screen, and builds the
 * marked-up texts of several offers. A show goes through present: create makes the window,
 * finishShow files it, fills it and has it stacked. Closing runs the other way: removePager takes
 * the entry out, destroys the pager and reports whether it was docked, and the caller then
 * restacks so that the gap closes. The queue's order, oldest first, decides both which pager a
 * search finds and where each one stands.
 */
#include "CPagerManager.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmPagerKinds.h"
#include "GUI_Utils.h"
#include "LUM_CApp.h"
#include "NEB_CTextFormat.h"
#include "resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

CPagerManager *CPagerManager::s_pInstance = nullptr;

// A peer's or a user's text as it stands in marked-up text: every '^' doubled.
CString pagerLiteral(const CString &text) { return toMarkupText(text, 0); }

// Created on first use and without a lock, which holds because only the user-interface thread
// calls it. The result is null when memory runs out.
CPagerManager *CPagerManager::getInstance() {
  if (s_pInstance == nullptr)
    s_pInstance = new (std::nothrow) CPagerManager;
  return s_pInstance;
}

void CPagerManager::release() {
  CPagerManager *manager = s_pInstance;
  // Cleared before the delete, because the destructor destroys pagers and a getInstance call made
  // meanwhile must not return the manager that is going.
  s_pInstance = nullptr;
  delete manager;
}

CPagerManager::~CPagerManager() { destroyAllPagers(); }

void CPagerManager::setContext(CUIScheme *scheme, CGSI *gsi, CAppEngine *engine) {
  m_pScheme = scheme;
  m_pGSI = gsi;
  m_pEngine = engine;
}

// ---- queue ----

void CPagerManager::addPager(EPagerKind kind, UINT id, CfrmPager *pager) {
  // Appending keeps the queue in order of age. The entry is freed where it leaves the queue, in
  // removePager or destroyAllPagers.
  m_queue.AddTail(new Entry{kind, id, pager});
}

// Several pagers may share a kind and an id; the first match, and so the oldest, is returned.
CPagerManager::Entry *CPagerManager::findEntry(EPagerKind kind, UINT id) const {
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    auto *entry = static_cast<Entry *>(mutableList(m_queue).GetNext(at));
    if (entry->kind == kind && entry->id == id)
      return entry;
  }
  return nullptr;
}

CfrmPager *CPagerManager::findPager(EPagerKind kind, UINT id) const {
  Entry *entry = findEntry(kind, id);
  return entry != nullptr ? entry->pager : nullptr;
}

// Compares addresses only and never reads through `pager`, so it can be asked about a pager that
// may already be gone.
bool CPagerManager::isQueued(const CfrmPager *pager) const {
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;)
    if (static_cast<Entry *>(mutableList(m_queue).GetNext(at))->pager == pager)
      return true;
  return false;
}

void CPagerManager::destroy(CfrmPager *pager) {
  if (pager == nullptr)
    return;
  // A pager never goes from under its own open dialog: it ends the dialog and goes after it.
  if (pager->closeAfterOwnDialog())
    return;
  // The window goes while the object is still whole, so that its own message handlers run; left to
  // the base class destructor, they would no longer be reached.
  if (::IsWindow(pager->GetSafeHwnd()))
    pager->DestroyWindow();
  delete pager;
}

bool CPagerManager::removePager(EPagerKind kind, UINT id, bool &wasDocked) {
  wasDocked = false;
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    // GetNext moves `at` on, so the position of the entry itself is kept here for RemoveAt.
    POSITION current = at;
    auto *entry = static_cast<Entry *>(mutableList(m_queue).GetNext(at));
    if (entry->kind != kind || entry->id != id)
      continue;
    // Out of the queue first: a window that reports its own destruction finds nothing to close.
    m_queue.RemoveAt(current);
    // Read before destroy, after which the pager may no longer exist.
    wasDocked = entry->pager != nullptr && entry->pager->isDocked() == 1;
    destroy(entry->pager);
    delete entry;
    return true;
  }
  return false;
}

// Restacks only for a docked pager; one the user dragged away leaves no gap in the stack.
bool CPagerManager::closePagersFor(EPagerKind kind, UINT id) {
  bool docked = false;
  bool removed = removePager(kind, id, docked);
  if (docked)
    stackPagers();
  return removed;
}

void CPagerManager::closeReplicationPagers() {
  bool anyDocked = false, docked = false;
  // Each call resets `docked`, and the last one, which finds nothing, leaves it false. With three
  // pagers of which only the first is docked it runs true, false, false, false, so anyDocked has
  // to gather the result. The stack is then rebuilt once instead of after every removal.
  while (removePager(EPagerKind_NORS, 0, docked))
    anyDocked = anyDocked || docked;
  if (anyDocked)
    stackPagers();
}

void CPagerManager::closeInternetSharingPagers() {
  bool anyDocked = false, docked = false;
  while (removePager(EPagerKind_ICS, LOCAL_ICS, docked))
    anyDocked = anyDocked || docked;
  if (anyDocked)
    stackPagers();
}

void CPagerManager::destroyAllPagers() {
  // The head leaves the queue before its pager is destroyed, and the queue is tested anew each
  // round, so the loop holds even if a closing window calls back and removes another entry.
  while (!m_queue.IsEmpty()) {
    auto *entry = static_cast<Entry *>(m_queue.RemoveHead());
    destroy(entry->pager);
    delete entry;
  }
}

// A pager that is not filed is ignored, since stackPagers walks the queue and would not move it.
void CPagerManager::placePager(CfrmPager *pager) {
  if (pager != nullptr && isQueued(pager) && pager->isDocked() == 1)
    stackPagers();
}

void CPagerManager::restackIfDocked(CfrmPager *pager) {
  if (pager != nullptr && pager->isDocked() == 1)
    stackPagers();
}

// The right and bottom edges the stack stands on: the desktop less the taskbar; where no
// taskbar window exists (a Linux desktop), the work area that the display reports.
void CPagerManager::getWorkArea(int &right, int &bottom) const {
  HWND desktop = ::GetDesktopWindow();
  if (desktop == nullptr) {
    // Without a desktop window the full-screen client size has to serve for both edges.
    right = GetSystemMetrics(SM_CXFULLSCREEN);
    bottom = GetSystemMetrics(SM_CYFULLSCREEN);
    return;
  }
  RECT screen{};
  ::GetWindowRect(desktop, &screen);
  right = screen.right;
  bottom = screen.bottom;
  HWND taskbar = ::FindWindowA("Shell_TrayWnd", nullptr);
  if (taskbar == nullptr) {
    RECT work{};
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && !IsRectEmpty(&work)) {
      right = work.right;
      bottom = work.bottom;
    }
    return;
  }
  RECT bar{}, rest{};
  ::GetWindowRect(taskbar, &bar);
  // The taskbar is cut off only where it spans a whole side. On a screen of 1920 by 1080 with a
  // bar from 1040 to 1080 the bottom becomes 1040; a bar on the left changes neither edge. If
  // nothing would remain, the screen's own edges stay.
  if (SubtractRect(&rest, &screen, &bar)) {
    right = rest.right;
    bottom = rest.bottom;
  }
}

// Docked pagers stand in columns from the bottom right corner. A pager the user dragged away
// keeps its place; where it lies on the stack's way, the stack goes on above it, so that no
// pager ever comes over one that still shows.
void CPagerManager::stackPagers() {
  int right = 0, bottom = 0;
  getWorkArea(right, bottom);
  int x = right - 10;
  // Each application instance starts its stack 200 pixels higher. With the work area's bottom at
  // 1040, instance 0 starts at 1030 and instance 1 at 830.
  const int base = bottom - 10 - 200 * int(LUM_CApp::getInstance()->getAppInstance());
  int y = base, widest = 0;
  std::vector<RECT> kept;
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    CfrmPager *pager = static_cast<Entry *>(mutableList(m_queue).GetNext(at))->pager;
    // First pass: gathers the visible pagers that are not docked, as obstacles. A hidden one
    // blocks nothing.
    if (pager == nullptr || !::IsWindow(pager->GetSafeHwnd()) || pager->isDocked() == 1 ||
        !::IsWindowVisible(pager->GetSafeHwnd()))
      continue;
    RECT rect{};
    ::GetWindowRect(pager->GetSafeHwnd(), &rect);
    kept.push_back(rect);
  }
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    CfrmPager *pager = static_cast<Entry *>(mutableList(m_queue).GetNext(at))->pager;
    if (pager == nullptr || !::IsWindow(pager->GetSafeHwnd()) || pager->isDocked() != 1)
      continue;
    CRect rect;
    pager->GetWindowRect(&rect);
    int height = rect.Height(), width = rect.Width();
    // The column is full when the pager and its gap would pass the top of the screen. With x 1910,
    // base 1030 and pagers of 300 by 200, five fit and leave y at 15; for the sixth, 15 - 203 is
    // negative, so it starts a new column at x 1607 and y 1030. `widest` is not reset, so a step
    // to the left uses the greatest width so far.
    if (y - height - 3 < 0) {
      x -= widest + 3;
      y = base;
    }
    // past the dragged pagers in the way (a bounded walk: each step goes up or to the left)
    for (int step = 0; step < 64; ++step) {
      // The place the pager would take: x and y are its right and bottom edges, not its top left
      // corner.
      const RECT slot{x - width, y - height, x, y};
      const RECT *under = nullptr;
      RECT common{};
      for (const RECT &other : kept)
        if (::IntersectRect(&common, &slot, &other)) {
          under = &other;
          break;
        }
      if (under == nullptr)
        break;
      // Goes on 3 pixels above the obstacle: one whose top is at 900 puts y at 897. The new slot
      // is then tested again, since it may meet another dragged pager.
      y = under->top - 3;
      if (y - height - 3 < 0) {
        x -= std::max(widest, width) + 3;
        y = base;
      }
    }
    pager->moveTo(x, y, CfrmPager::ANCHOR_RIGHT | CfrmPager::ANCHOR_BOTTOM);
    // Shown without activation, so that a notification does not take the keyboard from the program
    // in use.
    pager->ShowWindow(SW_SHOWNOACTIVATE);
    widest = std::max(widest, width);
    y -= height + 3;
  }
}

CfrmPager *CPagerManager::getPagerAt(int index, EPagerKind &kind, UINT &id) const {
  // The index is tested for being negative here; FindIndex itself answers null past the end. In
  // both cases `kind` and `id` are left as they were.
  POSITION at = index >= 0 ? m_queue.FindIndex(index) : nullptr;
  if (at == nullptr)
    return nullptr;
  auto *entry = static_cast<Entry *>(mutableList(m_queue).GetAt(at));
  kind = entry->kind;
  id = entry->id;
  return entry->pager;
}

bool CPagerManager::hasPagersAwaitingReply() const {
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    CfrmPager *pager = static_cast<Entry *>(mutableList(m_queue).GetNext(at))->pager;
    if (pager != nullptr && pager->needsReply())
      return true;
  }
  return false;
}

// Goes to every pager whatever its kind; nothing is filtered by user here.
void CPagerManager::onUserUpdate(int user, const CString &name) {
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    CfrmPager *pager = static_cast<Entry *>(mutableList(m_queue).GetNext(at))->pager;
    if (pager != nullptr)
      pager->onUserUpdate(user, name);
  }
}

void CPagerManager::updateSenderReply(int user, BYTE enable) {
  for (POSITION at = m_queue.GetHeadPosition(); at != nullptr;) {
    auto *entry = static_cast<Entry *>(mutableList(m_queue).GetNext(at));
    if (entry->kind != EPagerKind_IMS)
      continue;
    // The cast relies on entries of kind IMS being filed with a CfrmPagerIMS. The loop does not
    // stop at a match, because one sender may have several notes open.
    auto *note = static_cast<CfrmPagerIMS *>(entry->pager);
    if (note->getSenderId() == user)
      note->enableReply(enable);
  }
}

// ---- the common sequence of the show operations ----

bool CPagerManager::create(CfrmPager *pager, int user, UINT id) {
  // Null is what a failed allocation hands in. On a failed Create the pager is deleted here, so
  // the caller must not touch it after false.
  if (pager == nullptr)
    return false;
  if (!pager->Create(user, m_pEngine, id, m_pScheme)) {
    delete pager;
    return false;
  }
  return true;
}

void CPagerManager::finishShow(CfrmPager *pager, EPagerKind kind, UINT id, const CString &caption,
                               const CString &message, bool secondLine, const CString &secondText) {
  // Filed first, because placePager skips a pager that is not in the queue. Stacking comes last,
  // when the texts, the second line and the buttons are set, as it measures the window to find its
  // slot.
  addPager(kind, id, pager);
  pager->setCaption(caption);
  // A kind that set its own text (the sticky note) gets no empty message over it.
  if (!message.IsEmpty())
    pager->setMessageText(message, -1, TRUE);
  pager->showInfoLine(secondLine ? 1 : 0);
  pager->setInfoLine(secondText);
  pager->setIcon(m_pScheme != nullptr ? m_pScheme->getAppIcon(true) : nullptr);
  pager->updateButtons();
  placePager(pager);
  restackIfDocked(pager);
}

CfrmPager *CPagerManager::present(CfrmPager *pager, EPagerKind kind, UINT id, int user, const CString &caption,
                                  const CString &message, bool secondLine, const CString &secondText) {
  if (!create(pager, user, id))
    return nullptr;
  finishShow(pager, kind, id, caption, message, secondLine, secondText);
  return pager;
}

// ---- texts ----

CString CPagerManager::formatSize(uint64_t bytes) {
  // The largest unit that reaches 1 wins: 1536 bytes give kb 1.5 and mb below 1, so the KB text is
  // used with 1.5, and exactly 1024 already counts as 1 KB. The chosen resource text is the format
  // string, so it must take exactly one floating-point value. Above 2^53 bytes the double drops
  // the lowest digits.
  double value = std::strtod(std::to_string(bytes).c_str(), nullptr);
  double kb = value / 1024, mb = kb / 1024, gb = mb / 1024;
  UINT id = gb >= 1 ? IDS_SIZE_GB : mb >= 1 ? IDS_SIZE_MB : kb >= 1 ? IDS_SIZE_KB : IDS_SIZE_BYTES;
  double shown = gb >= 1 ? gb : mb >= 1 ? mb : kb >= 1 ? kb : value;
  char text[64];
  std::snprintf(text, sizeof text, static_cast<LPCTSTR>(engineString(id)), shown);
  return CString(text);
}

CString CPagerManager::fileOfferText(const CString &senderName, const CFileInfoList &files, const CString &message,
                                     int &email) {
  CString text;
  if (!message.IsEmpty())
    text = engineFormat(IDS_OFFER_MESSAGE, {pagerLiteral(message)}) + "\n";
  // An empty list takes the singular wording too. One item stays on the sentence's line; two or
  // more each get a line of their own, numbered from 1.
  bool one = files.GetCount() <= 1;
  text += engineFormat(one ? IDS_OFFER_ITEM : IDS_OFFER_ITEMS, {pagerLiteral(senderName)});
  email = 1;
  int number = 1;
  for (POSITION at = files.GetHeadPosition(); at != nullptr; ++number) {
    const NEB_CFileInfo &file = mutableList(files).GetNext(at);
    text += one ? CString(" ^B") : CString("\n") + engineNumber(number) + ". ^B";
    text += pagerLiteral(file.m_strName) + " ^B" + formatSize(file.m_uSize);
    // A single folder among the items clears `email`; otherwise it stays 1, even for an empty
    // list.
    if (file.m_bIsDir != 0)
      email = 0;
  }
  return text;
}

namespace {
// A folder's drive: its text up to and including the first separator.
CString driveOf(const CString &folder) {
  // Find answers -1 for a missing separator, so the smaller index counts only when both exist.
  // "C:\Temp" gives 2 and -1, so the first three characters, "C:\", are returned; a text without a
  // separator comes back whole.
  int backslash = folder.Find('\\'), slash = folder.Find('/');
  int at = backslash < 0 ? slash : slash < 0 ? backslash : std::min(backslash, slash);
  return at < 0 ? folder : folder.Left(at + 1);
}
} // namespace

CString CPagerManager::diskSpaceWarning(bool tempSpace, const CString &tempFolder, bool destinationSpace,
                                        const CString &destinationFolder) {
  // The flags are true where there is room, so two true values mean no warning and an empty text.
  // If both are false, the destination's drive comes first and the temporary one follows after the
  // word for "and".
  if (tempSpace && destinationSpace)
    return CString();
  CString list;
  if (!destinationSpace)
    list = engineFormat(IDS_DESTINATION_DRIVE, {pagerLiteral(driveOf(destinationFolder))});
  if (!destinationSpace && !tempSpace)
    list += " " + engineString(IDS_AND) + " ";
  if (!tempSpace)
    list += engineFormat(IDS_TEMPORARY_DRIVE, {pagerLiteral(driveOf(tempFolder))});
  return engineFormat(IDS_DISK_SPACE_WARNING, {list}) + ".";
}

CString CPagerManager::sharedFolderPutText(const CString &senderName, const CString &folder,
                                           const CFileInfoList &files) {
  CString text =
      engineFormat(files.GetCount() <= 1 ? IDS_SHARED_PUT_ITEM : IDS_SHARED_PUT_ITEMS, {pagerLiteral(senderName)});
  // Brings the folder to the form "Docs\", whether it came as "Docs", "\Docs" or "\Docs\". An
  // empty folder becomes "\" and then nothing, so the file name stands alone.
  CString shared = folder;
  if (shared.IsEmpty() || shared.Right(1) != "\\")
    shared += "\\";
  if (shared.Left(1) == "\\")
    shared = shared.Mid(1);
  for (POSITION at = files.GetHeadPosition(); at != nullptr;) {
    const NEB_CFileInfo &file = mutableList(files).GetNext(at);
    text += "\n^B" + pagerLiteral(shared + file.m_strName) + " ^B" + formatSize(file.m_uSize);
  }
  return text;
}

CString CPagerManager::replicationRequestText(const CString &senderName, int mode,
                                              const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases) {
  CString text = engineFormat(databases.GetCount() == 1 ? IDS_REPLICATE_DATABASE : IDS_REPLICATE_DATABASES,
                              {pagerLiteral(senderName)}) +
                 "\n";
  // The heading already ends in a line break, so only the later titles put one in front. An empty
  // list takes the plural heading, unlike the file offers.
  bool first = true;
  for (POSITION at = databases.GetHeadPosition(); at != nullptr; first = false)
    text += (first ? CString() : CString("\n")) + "^B" + pagerLiteral(mutableList(databases).GetNext(at).m_strTitle) + "^B";
  // Mode 1 is send and 2 is receive; every other value reads as both directions.
  UINT modeText = mode == 1 ? IDS_MODE_SEND : mode == 2 ? IDS_MODE_RECEIVE : IDS_MODE_SEND_RECEIVE;
  text += "\n^b" + engineString(IDS_REPLICATION_MODE) + " " + engineString(modeText) + "^b";
  return text;
}
