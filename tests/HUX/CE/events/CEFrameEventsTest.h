// The frame with its real answers to events, pagers and user commands, over the recording fakes
// of its services: two peers known to the user directory, the service answers as lines.
#pragma once

#include "CCEUIContext.h"
#include "CEFrameTest.h"
#include "CeFakeServices.h"

#include "CCECalendarSharingWnd.h"
#include "CCEPagerWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CCEUserDirectory.h"
#include "CEEventRecords.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace cetest {

using Lines = std::vector<std::string>;
using guitest::u8;

inline CString w(const char *utf8) { return CString(win32::toUtf16(utf8).c_str()); }

inline void copyName(WCHAR *field, const char *utf8) {
  const std::u16string name = win32::toUtf16(utf8);
  std::copy(name.begin(), name.end(), field);
  field[name.size()] = 0;
}

inline std::vector<UINT> buttonIds(const CCEPagerWnd *pager) {
  std::vector<UINT> ids;
  for (const CPagerButton &b : pager->getButtons()) ids.push_back(b.id);
  return ids;
}

class CEFrameEvents : public cetest::CEFrameTest {
protected:
  void SetUp() override {
    CEFrameTest::SetUp();
    void *library = dlopen(CE_FAKE_SERVICES, RTLD_NOW);
    ASSERT_NE(nullptr, library);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
    m_fakes = reinterpret_cast<CeFakeControlFunction>(dlsym(library, "ceFakeControl"))();
    m_fakes->reset();
    ASSERT_NE(nullptr, createFrame());
    // what the windows asked of the services as they got them is no answer to an event
    m_fakes->reset();
    // chats start without the subject question unless a test asks for it
    CCEUIContext::instance().setPromptForChatSubject(false);
    addUser(7, "Anna", 3);
    addUser(8, "Bo", 3);
  }
  void TearDown() override {
    destroyFrame();
    CEFrameTest::TearDown();
  }

  void addUser(unsigned int id, const char *name, int status, char email = 0, int security = 0, char calendar = 1,
               char printer = 0) {
    LUM_MMS_TUserInfo info{};
    info.bPrinterSharingEnabled = printer;
    info.eSecurityStatus = LUM_MMS_ESecurityStatuses(security);
    info.bCalendarSharingEnabled = calendar;
    info.nId = id;
    info.eStatus = LUM_MMS_EUserStatus(status);
    info.bEmailAvailable = email;
    copyName(info.wszFriendlyName, name);
    CCEUserDirectory::instance().onRemoteUserUpdate(&info, FALSE);
  }
  // The users the send-files pane lists, in its order.
  std::string sendFilesRecipients() const {
    std::string out;
    const CDWordArray listed = m_frame->m_pSendFiles->listedHandles();
    for (INT_PTR at = 0; at < listed.GetSize(); ++at) out += (at ? "," : "") + std::to_string(listed[at]);
    return out;
  }
  // The users the sticky-note pane lists, in its order.
  std::string stickyNoteRecipients() const {
    std::string out;
    const CDWordArray listed = m_frame->m_pStickyNote->listedHandles();
    for (INT_PTR at = 0; at < listed.GetSize(); ++at) out += (at ? "," : "") + std::to_string(listed[at]);
    return out;
  }
  // The users the calendar pane's selection page lists, in its order, and the pane's mode.
  std::string calendarShown() const {
    CDWordArray listed;
    m_frame->m_pCalendar->userPage().getUsers(listed);
    std::string out = "calendar lists ";
    for (INT_PTR at = 0; at < listed.GetSize(); ++at) out += (at ? "," : "") + std::to_string(listed[at]);
    return out + " mode " + std::to_string(m_frame->m_pCalendar->mode());
  }
  // The service answers given since the last look, without the frame's start-up calls.
  Lines answers() {
    Lines found;
    for (const std::string &call : m_fakes->recorded()) {
      // the print-files pane asks for the printer's types when it receives the service
      if (call == "PSS getSupportedFileTypes") continue;
      for (const char *prefix : {"CHS ", "FTS ", "IMS send", "PSS ", "MMS controlAuthentication", "MMS isVCard",
                                 "PDS replyMeetingRequest"})
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    m_fakes->reset();
    return found;
  }
  LRESULT send(UINT message, WPARAM wParam, LPARAM lParam = 0) { return ::SendMessage(m_hwnd, message, wParam, lParam); }
  // An event sent, or with `queued` set, posted behind what the frame's queue holds.
  void deliver(UINT message, WPARAM wParam) {
    if (queued) ::PostMessage(m_hwnd, message, wParam, 0);
    else send(message, wParam);
  }
  std::vector<CCEPagerWnd *> pagers() const { return CCEMainFrame::pagers(); }
  CCEPagerWnd *only() {
    EXPECT_EQ(1u, pagers().size());
    return pagers().empty() ? nullptr : pagers().back();
  }
  void press(CCEPagerWnd *pager, UINT id) { send(WM_PAGERCOMMAND, id, LPARAM(pager->m_hWnd)); }
  void timeOut(CCEPagerWnd *pager) { send(WM_PAGERTIMEOUT, 0, LPARAM(pager->m_hWnd)); }
  bool logHas(const std::string &line) {
    const Lines log = cefake::log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  void invite(unsigned int session, unsigned int sender, const char16_t *subject, unsigned int timeout) {
    auto *record = new CEChsInvitationRecord;
    record->hSession = session;
    record->hSender = sender;
    record->pwszSubject = CERecordText(subject);
    record->nSecTimeout = timeout;
    deliver(WM_CHS_INVITATION, WPARAM(record));
  }
  void offer(unsigned int transaction, unsigned int sender, std::vector<std::pair<const char *, unsigned>> items,
             bool folder = false) {
    auto *record = new CEFtsQueryRecord;
    record->hTransaction = transaction;
    record->hSender = sender;
    record->nTimeoutSeconds = 40;
    for (const auto &item : items) {
      LUM_FTS_TRequestInfo info{};
      const std::u16string name = win32::toUtf16(item.first);
      std::copy(name.begin(), name.end(), info.wszFileName);
      info.lFileSize = item.second;
      info.bIsDir = folder ? 1 : 0;
      record->pRequestInfos.push_back(info);
    }
    record->nRequestItems = short(items.size());
    deliver(WM_FTS_QUERY, WPARAM(record));
  }
  void authRequest(unsigned int transaction, unsigned int user) {
    auto *record = new CEAuthRequestRecord;
    record->hTransaction = transaction;
    record->hUser = user;
    record->nTimeoutSeconds = 25;
    deliver(WM_SEC_AUTHREQUEST, WPARAM(record));
  }

  CeFakeControl *m_fakes = nullptr;
  bool queued = false;
};

} // namespace cetest
