// The calendar windows' manager.
#include "CCalendarManager.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CPagerManager.h"
#include "CalendarText.h"
#include "CfrmCalendar.h"
#include "GUI_Utils.h"

#include <new>

namespace {
const TCHAR kManagerClass[] = TEXT("Quillfen_CalendarManager");

// Stands in for a null check as well: without an engine the calendar counts as not installed.
bool calendarInstalled(CAppEngine *engine) { return engine != nullptr && engine->isCalendarInstalled(); }
} // namespace

CCalendarManager::CCalendarManager(CUIScheme *scheme, CAppEngine *engine, CGSI *gsi, CPagerManager *pagers)
    : m_pScheme(scheme), m_pEngine(engine), m_pPagers(pagers), m_pGSI(gsi),
      m_uCommandMessage(::RegisterWindowMessage(TEXT("WM_CALVIEWER_COMMAND"))) {
  // Without the calendar service nothing may reach the manager by message.
  if (!calendarInstalled(m_pEngine))
    return;
  WNDCLASS wc{};
  // MFC hooks the window as it is created, so messages reach WindowProc below first; DefWindowProc
  // is the procedure they finally fall back to.
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kManagerClass;
  AfxRegisterClass(&wc);
  // The window has no size and no WS_VISIBLE style; it exists to give m_uCommandMessage a
  // destination.
  CreateEx(0, kManagerClass, TEXT(""), WS_POPUP | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0),
           CWnd::FromHandle(::GetDesktopWindow()), 0);
}

CCalendarManager::~CCalendarManager() {
  // The calendar window goes first because it was given a pointer to this manager when it was
  // constructed.
  closeCalendar();
  if (GetSafeHwnd() != nullptr)
    DestroyWindow();
}

LRESULT CCalendarManager::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // RegisterWindowMessage yields 0 on failure, and 0 is also WM_NULL; the first test keeps a stray
  // WM_NULL from being taken for a command.
  if (message != 0 && message == m_uCommandMessage)
    onCalViewerCommand(wParam);
  if (GetSafeHwnd() == nullptr)
    return 1;
  return CWnd::WindowProc(message, wParam, lParam);
}

void CCalendarManager::onCalViewerCommand(WPARAM code) {
  if (calendarInstalled(m_pEngine) && (code == COMMAND_CLOSE || code == COMMAND_CANCEL))
    closeCalendar();
}

// Returns either a window that was created and placed, or null. An object whose create fails is
// deleted here, so the caller has nothing to clean up; on success the caller takes ownership.
CfrmCalendar *CCalendarManager::createCalendarWindow(int x, int y, int width, int height) {
  auto *window = new (std::nothrow) CfrmCalendar(this, m_pScheme, m_pEngine, m_pGSI);
  if (window == nullptr)
    return nullptr;
  if (!window->create()) {
    delete window;
    return nullptr;
  }
  restoreWindowPlacement(window, x, y, width, height);
  return window;
}

// An open session blocks a second one, with a message box if the window is there to own it.
// Otherwise the existing window is reused or a new one made, and the session is started for ids.
CWnd *CCalendarManager::openCalendar(const CUserInfoList &users, const CList<UINT, UINT> &ids, int x, int y,
                                     int width, int height) {
  if (m_bSessionOpen) {
    if (liveWindow() != nullptr)
      m_pCalendar->MessageBox(calendarText(IDS_CAL_SESSION_ACTIVE), calendarText(IDS_CAL_CAPTION),
                              MB_OK | MB_ICONINFORMATION);
    return nullptr;
  }
  m_bSessionOpen = true;
  CWnd *created = nullptr;
  // The window can be destroyed from outside while its object remains here. Such a leftover cannot
  // be shown again, so it is deleted and the branch below builds a new one.
  if (m_pCalendar != nullptr && liveWindow() == nullptr) {
    delete m_pCalendar;
    m_pCalendar = nullptr;
  }
  // Reached when onStartSessionResult reported a failure earlier: the session flag was cleared but
  // the window stayed. The users are added to it, and created remains null because the window is
  // not new.
  if (m_pCalendar != nullptr) {
    m_pCalendar->addUsers(users);
    m_pCalendar->ShowWindow(SW_SHOW);
  } else {
    m_pCalendar = createCalendarWindow(x, y, width, height);
    if (m_pCalendar != nullptr) {
      m_pCalendar->addUsers(users);
      m_pCalendar->ShowWindow(SW_SHOW);
      created = m_pCalendar;
    }
  }
  // Started last, so that m_pCalendar is set and holds its users by the time the session's answers
  // arrive.
  if (m_pCalendar != nullptr && m_pGSI != nullptr)
    m_pGSI->startNewCalendarSession(ids);
  return created;
}

void CCalendarManager::closeCalendar() {
  if (m_pCalendar != nullptr) {
    CfrmCalendar *window = m_pCalendar;
    // Cleared before the window is hidden and destroyed: anything that calls back into the manager
    // during those steps finds no live window and cannot delete it twice.
    m_pCalendar = nullptr;
    if (window->GetSafeHwnd() != nullptr) {
      window->ShowWindow(SW_HIDE);
      // Must come before DestroyWindow, after which GetSafeHwnd no longer returns the handle the
      // engine is to forget.
      if (m_pEngine != nullptr)
        m_pEngine->removeOpenWindow(window->GetSafeHwnd());
      window->DestroyWindow();
    }
    // Also runs when the window handle was already gone, since the manager owns the object beyond
    // the life of its window.
    delete window;
  }
  // Done with or without a calendar window, so a session is ended even if its window never came up
  // or has vanished.
  m_bSessionOpen = false;
  if (m_pGSI != nullptr)
    m_pGSI->closeCalendarSession();
}

CfrmCalendar *CCalendarManager::liveWindow() const {
  return m_pCalendar != nullptr && m_pCalendar->GetSafeHwnd() != nullptr ? m_pCalendar : nullptr;
}

// The window hears the result first, success or not. On failure the session is closed but the
// window is kept, which lets the next openCalendar reuse it.
void CCalendarManager::onStartSessionResult(WPARAM result) {
  if (liveWindow() != nullptr)
    m_pCalendar->onStartSessionResult(NEB_PDS_EStartSessionResult(result));
  if (result == NEB_PDS_EStartSessionResult_SUCCESS)
    return;
  m_bSessionOpen = false;
  if (m_pGSI != nullptr)
    m_pGSI->closeCalendarSession();
}

void CCalendarManager::onQueryReply(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments) {
  if (liveWindow() != nullptr)
    m_pCalendar->onQueryReply(peer, appointments);
}

// Two reasons are shown as error notices whether or not a calendar window exists; the others
// concern a peer's entry in the window and are dropped when there is none.
void CCalendarManager::onRequestFailed(UINT peer, int reason) {
  switch (reason) {
  case NEB_PDS_ERequestFailedReason_GETAPP_FAILED:
    if (m_pPagers != nullptr)
      m_pPagers->showError(calendarText(IDS_CAL_MEETING_REQUEST), calendarText(IDS_CAL_SAVE_REQUEST_FAILED));
    return;
  case NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED:
    if (m_pPagers != nullptr)
      m_pPagers->showError(calendarText(IDS_CAL_ERROR_CAPTION), calendarText(IDS_CAL_DATABASE_FAILED));
    return;
  default:
    if (liveWindow() != nullptr)
      m_pCalendar->onRequestFailed(peer, reason);
    return;
  }
}

// Needs no calendar window: the request goes straight to the notifications. Without an engine the
// peer's name is simply empty.
void CCalendarManager::onMeetingRequest(UINT peer, UINT appointment, const NEB_PDS_TMeetingRequest &request) {
  const CString name = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(int(peer)) : CString();
  if (m_pPagers != nullptr)
    m_pPagers->showMeetingRequest(appointment, int(peer), name, request.stStarts, request.stEnds,
                                  formatAppointmentSummary(request), int(request.eAppStatus));
}

void CCalendarManager::onMeetingReply(UINT peer, UINT reply, const NEB_PDS_TMeetingRequest &request) {
  if (m_pPagers == nullptr)
    return;
  switch (reply) {
  case NEB_PDS_EMeetingRequestReply_DECLINE:
    m_pPagers->showMeetingStatus(m_pEngine != nullptr ? m_pEngine->getUserDisplayName(int(peer)) : CString(),
                                 formatAppointmentSummary(request));
    return;
  case NEB_PDS_EMeetingRequestReply_FAILED_TO_SAVE:
    m_pPagers->showError(calendarText(IDS_CAL_MEETING_REQUEST), calendarText(IDS_CAL_SAVE_APPOINTMENT_FAILED) +
                                                                    TEXT(" ") + formatAppointmentSummary(request));
    return;
  default: // accepted, do not disturb, saved: nothing to tell
    return;
  }
}

void CCalendarManager::forwardToCalendar(const SYSTEMTIME &start, const SYSTEMTIME &end, int status) {
  if (liveWindow() != nullptr)
    m_pCalendar->addOwnAppointment(start, end, NEB_PDS_EAppointmentStatus(status));
}
