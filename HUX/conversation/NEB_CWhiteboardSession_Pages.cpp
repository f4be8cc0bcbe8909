// The whiteboard session's page table (the service's page handles to canvas pages) and the
// service's events from the peers.
#include "NEB_CWhiteboardSession.h"

#include "LUM_CError.h"
#include "NEB_WBS_IService.h"

#include <string>

namespace {
// Keeps m_pages, which maps the service's page handles to canvas page indexes, in step with the
// canvas, and applies the peers' events. onEvent resolves an event's handle through pageIndexFor
// or addPeerPage, which lead to addPage for an unknown handle. Canvas page 0 exists before it has
// a handle, so what is known of it waits in m_unregisteredFirstPage until the first addPage.
// Removal goes through removePageAt, which renumbers the entries that remain; the map owns the
// records it points to.
constexpr unsigned kTraceMask = 0x80;
} // namespace

// Canvas page 0 takes the first handle; every later one a new canvas page.
int NEB_CWhiteboardSession::addPage(unsigned page) {
  int index = 0;
  auto *info = new WhiteboardPageInfo;
  if (!m_bFirstPageRegistered) {
    m_bFirstPageRegistered = true;
    // what Save Page set on the page before it had a handle stays with it
    *info = m_unregisteredFirstPage;
    m_unregisteredFirstPage = WhiteboardPageInfo();
  } else {
    index = m_canvas.addPage();
  }
  info->index = index;
  auto found = m_pages.find(page);
  if (found != m_pages.end()) {
    delete found->second;
    found->second = info;
  } else {
    m_pages.emplace(page, info);
  }
  // Actions held back for page 0 go out only now, when m_pages can already resolve its handle.
  if (index == 0 && !m_pendingActions.empty())
    sendPendingActions(page);
  return index;
}

int NEB_CWhiteboardSession::pageIndexFor(unsigned page) {
  const auto found = m_pages.find(page);
  if (found != m_pages.end())
    return found->second->index;
  return addPeerPage(page);
}

// A page a peer names: a new one while the board has room for it.
int NEB_CWhiteboardSession::addPeerPage(unsigned page) {
  const auto found = m_pages.find(page);
  if (found != m_pages.end())
    return found->second->index;
  // The limit counts only once page 0 has its handle: until then the peer's page takes over that
  // existing canvas page and adds none.
  if (m_bFirstPageRegistered && m_canvas.getPageCount() >= kMaxPages)
    return -1;
  return addPage(page);
}

// Returns kNoPage for a canvas page without a handle, such as page 0 before the first addPage.
unsigned NEB_CWhiteboardSession::pageHandleOf(int index) const {
  for (const auto &entry : m_pages)
    if (entry.second->index == index)
      return entry.first;
  return kNoPage;
}

const WhiteboardPageInfo *NEB_CWhiteboardSession::pageInfoAt(int index) const {
  if (index == 0 && !m_bFirstPageRegistered)
    return &m_unregisteredFirstPage;
  for (const auto &entry : m_pages)
    if (entry.second->index == index)
      return entry.second;
  return nullptr;
}

bool NEB_CWhiteboardSession::removePageAt(int index, unsigned *page) {
  // The canvas goes first: if it refuses, the table stays as it was.
  if (!m_canvas.removePage(index))
    return false;
  bool found = false;
  for (auto it = m_pages.begin(); it != m_pages.end();) {
    if (it->second->index == index) {
      if (page != nullptr)
        *page = it->first;
      delete it->second;
      it = m_pages.erase(it);
      found = true;
      continue;
    }
    // Higher pages move down to close the gap: with pages 0, 1 and 2, removing 1 turns the entry
    // at 2 into 1.
    if (it->second->index > index)
      --it->second->index;
    ++it;
  }
  return found;
}

bool NEB_CWhiteboardSession::removePageByHandle(unsigned page) {
  const auto found = m_pages.find(page);
  return found != m_pages.end() && removePageAt(found->second->index);
}

void NEB_CWhiteboardSession::onEvent(const CWBSEventRecord &event) {
  // Without a window the event is dropped before it can change the page table.
  if (GetSafeHwnd() == nullptr)
    return;
  switch (event.eType) {
  case NEB_WBS_EEventTypes_ACTION:
    importAction(event);
    break;
  case NEB_WBS_EEventTypes_CLEAR_PAGE: {
    const int index = pageIndexFor(event.hPage);
    if (index >= 0)
      m_canvas.clearPage(index);
    else
      traceEvent("page dropped, the board is full", event);
    break;
  }
  case NEB_WBS_EEventTypes_ADD_PAGE:
    if (addPeerPage(event.hPage) < 0)
      traceEvent("page dropped, the board is full", event);
    break;
  case NEB_WBS_EEventTypes_REMOVE_PAGE:
    removePageByHandle(event.hPage);
    break;
  // Carries nothing to draw, but an unknown handle still gets its page.
  case NEB_WBS_EEventTypes_NULL:
    if (pageIndexFor(event.hPage) < 0)
      traceEvent("page dropped, the board is full", event);
    break;
  default:
    traceEvent("unknown event type", event);
    break;
  }
}

// A record the canvas refuses changes nothing; the peer is named in the trace.
void NEB_CWhiteboardSession::importAction(const CWBSEventRecord &event) {
  // An action may name a page that no ADD_PAGE event announced; the lookup then creates it.
  const int index = pageIndexFor(event.hPage);
  if (index < 0) {
    traceEvent("page dropped, the board is full", event);
    return;
  }
  if (!m_canvas.model().importAction(index, event.pActionData, event.uActionDataBytes, event.hUser,
                                     int(event.hAction), false))
    traceEvent("action record refused", event);
}

void NEB_CWhiteboardSession::traceEvent(const char *text, const CWBSEventRecord &event) const {
  if ((LUM_CError::getCumulativeTraceMask() & kTraceMask) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  const std::string line = std::string(text) + ": session " + std::to_string(event.hChatSession) + " peer " +
                           std::to_string(event.hUser) + " page " + std::to_string(event.hPage) + " action " +
                           std::to_string(event.hAction) + " type " + std::to_string(int(event.eType));
  LUM_CError::m_pcErrorHandlerGlb->trace(kTraceMask, LUM_ETraceDirection_INFO, __FILE__, __LINE__,
                                         TEXT("NEB_CWhiteboardSession"), TEXT("onEvent"), line.c_str());
}
