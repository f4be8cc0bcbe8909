// A stand-in for the desktop client's engine window: a window on a user-interface thread of
// its own that takes every registered message the engine's sinks and facade post, writes one
// line per message with the record's fields, and deletes the record as the engine does. Tests
// wait for lines; a message whose record is deleted here twice or never shows up under the
// sanitizers.
#pragma once

#include <windows.h>

#include "CWBSEvents.h"
#include "GSI_Records.h"
#include "GSI_Text.h"
#include "win32_ui.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Two threads share this object. The window thread turns each message found in m_handlers into a
// line and appends it to m_lines under m_lock; the test's threads read or wait on those lines
// under the same lock. m_handlers is filled before the window exists and not changed afterwards,
// so the window thread looks messages up without locking.
class EngineRecorder {
public:
  // Given in seconds, it converts to the milliseconds the waiting methods take: 60 s becomes 60000
  // ms.
  static constexpr std::chrono::seconds WAIT_LIMIT{60};

  EngineRecorder() {
    std::promise<HWND> made;
    auto ready = made.get_future();
    // Started in the body and not in an initializer, because m_thread is declared before the map,
    // lock and lines that run() uses; here they are all constructed. `made` is captured by
    // reference, which holds because the constructor blocks on the future below.
    m_thread = std::thread([this, &made] { run(made); });
    // Blocks until run() has created the window, so a test can post as soon as the constructor
    // returns. The handle is null if the creation failed.
    m_hwnd = ready.get();
  }
  // The thread has to be joined before m_thread is destroyed, since destroying a joinable
  // std::thread ends the process.
  ~EngineRecorder() { destroy(); }
  EngineRecorder(const EngineRecorder &) = delete;
  EngineRecorder &operator=(const EngineRecorder &) = delete;

  HWND hwnd() const { return m_hwnd; }

  // Destroys the window on its thread and ends the thread; later posts to it fail.
  void destroy() {
    // Makes a second call harmless: a test may call destroy() itself and the destructor then finds
    // nothing left to join.
    if (!m_thread.joinable())
      return;
    // Posted and not called directly, because a window can be destroyed only by the thread that
    // created it. The message queues behind earlier posts, so their records are still written and
    // deleted first.
    PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
    m_thread.join();
  }

  // Returns a copy, since the window thread may append while the caller goes through it. The lines
  // stay readable after destroy().
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines.size();
  }
  // Waits until `done` holds for the lines so far; false after the limit.
  bool waitUntil(const std::function<bool(const std::vector<std::string> &)> &done,
                 std::chrono::milliseconds limit = WAIT_LIMIT) {
    std::unique_lock<std::mutex> guard(m_lock);
    // `done` is checked before the first wait, so lines already recorded count, and again after
    // each new line. It runs with m_lock held: calling lines(), count() or clear() from inside it
    // would deadlock.
    return m_changed.wait_for(guard, limit, [&] { return done(m_lines); });
  }
  // Counts from the last clear(), and more than n lines also satisfy it: waiting for 2 succeeds
  // when 3 are there.
  bool waitForCount(size_t n, std::chrono::milliseconds limit = WAIT_LIMIT) {
    return waitUntil([n](const std::vector<std::string> &all) { return all.size() >= n; }, limit);
  }
  // The first line that begins with `prefix` (waiting for it); empty when none came.
  std::string lineStarting(const std::string &prefix, std::chrono::milliseconds limit = WAIT_LIMIT) {
    // Copied inside the predicate, while the lock is held, so a clear() from another thread cannot
    // remove the line between finding and reading it.
    std::string found;
    waitUntil(
        [&](const std::vector<std::string> &all) {
          // Searches from the oldest line, so a repeated call finds the same line again unless
          // clear() came between. A line is the message name, a space and the fields: the prefix
          // "WM_ICS_REQUEST" also matches a "WM_ICS_REQUEST_CANCEL" line, while "WM_ICS_REQUEST "
          // with the space does not.
          for (const std::string &line : all)
            if (line.rfind(prefix, 0) == 0) {
              found = line;
              return true;
            }
          return false;
        },
        limit);
    return found;
  }
  // Drops only what is already recorded; a message still in the window's queue adds its line
  // afterwards.
  void clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
  }

private:
  using Handler = std::function<std::string(WPARAM, LPARAM)>;

  static std::string text(const CString &value) { return std::string(static_cast<LPCTSTR>(value)); }
  static std::string num(long long value) { return std::to_string(value); }

  // Builds the handler for messages whose WPARAM is a pointer to a heap record that the receiver
  // owns. The cast is unchecked, so Record must be the type the sender allocated for that message;
  // a wrong one would misread the fields and delete through the wrong type.
  template <class Record> static Handler recordHandler(std::function<void(std::ostringstream &, Record &)> write) {
    return [write](WPARAM wParam, LPARAM) {
      auto *record = reinterpret_cast<Record *>(wParam);
      std::ostringstream out;
      write(out, *record);
      // Comes after `write`, which has copied the fields into `out` by then; nothing may use the
      // record from here on.
      delete record;
      return out.str();
    };
  }
  // For messages that carry plain numbers, with nothing to free. Both are printed as signed
  // decimals: WPARAM 5 and LPARAM 0 give "5 0", and a 64-bit WPARAM with all bits set gives "-1".
  static Handler plain() {
    return [](WPARAM wParam, LPARAM lParam) { return num(static_cast<long long>(wParam)) + " " + num(static_cast<long long>(lParam)); };
  }
  // Shared by the three file offer messages, so their lines begin with the same fields; the
  // callers append what is particular to their record.
  static std::string offer(const CFTSQueryRecord &r) {
    std::ostringstream out;
    out << "sender=" << r.m_hSender << " transaction=" << r.m_hTransaction << " items=" << r.m_nItems
        << " total=" << r.m_uTotalSize << " largest=" << r.m_uLargestSize << " timeout=" << r.m_nTimeoutSeconds
        << " message=" << text(r.m_strMessage) << " files=";
    // The walk below needs the list as non-const to get references to its elements; it changes
    // nothing in it.
    auto &files = const_cast<CFTSQueryRecord &>(r).m_files;
    for (POSITION at = files.GetHeadPosition(); at != nullptr;) {
      // GetNext returns the current element and moves `at` on, which is why the loop has no step
      // of its own. A 12-byte file a.txt is written as "[a.txt:12:0]".
      NEB_CFileInfo &file = files.GetNext(at);
      out << "[" << text(file.m_strName) << ":" << file.m_uSize << ":" << int(file.m_bIsDir) << "]";
    }
    return out.str();
  }

  // Runs on the window thread before the window is created. A new message needs an entry here with
  // the type its sender allocates; without one it falls through to the default procedure, leaving
  // no line and its record undeleted.
  void addHandlers() {
    // RegisterWindowMessageA gives the same id for the same string, so the name must match the
    // sender's exactly. It is also the first word of the line.
    auto add = [this](const char *name, Handler handler) { m_handlers[RegisterWindowMessageA(name)] = {name, handler}; };
    add("WM_CHS_INVITE", recordHandler<CChatInviteRecord>([](auto &o, auto &r) {
          o << "session=" << r.m_hSession << " sender=" << r.m_hSender << " timeout=" << r.m_nSecTimeout
            << " multi=" << r.m_bMultiParticipants << " subject=" << text(r.m_strSubject);
        }));
    add("WM_CHS_USERSTATUS", recordHandler<CChatUserStatusRecord>([](auto &o, auto &r) {
          // Enums and flags are cast to int throughout, so that they appear as numbers whatever
          // their underlying type.
          o << "session=" << r.m_hSession << " user=" << r.m_hUser << " status=" << int(r.m_eStatus);
        }));
    add("WM_CHS_MESSAGE", recordHandler<CChatMessageRecord>([](auto &o, auto &r) {
          o << "session=" << r.m_hSession << " user=" << r.m_hUser << " status=" << int(r.m_isStatusMessage)
            << " text=" << text(r.m_strText);
        }));
    add("WM_CHS_IMAGE", recordHandler<CChatImageRecord>([](auto &o, auto &r) {
          o << "session=" << r.m_hSession << " user=" << r.m_hUser << " file=" << text(r.m_strImageFile)
            << " text=" << text(r.m_strText);
        }));
    add("WM_CHS_TOOL_ADDED", recordHandler<CChatToolRecord>([](auto &o, auto &r) {
          o << "session=" << r.m_hSession << " tool=" << int(r.m_eToolId);
        }));
    add("WM_CHS_SUBJECT_UPDATE", recordHandler<CChatSubjectRecord>([](auto &o, auto &r) {
          o << "session=" << r.m_hSession << " user=" << r.m_hUser << " subject=" << text(r.m_strSubject);
        }));
    add("WM_FTS_UPDATE", recordHandler<CFTSUpdateRecord>([](auto &o, auto &r) {
          o << "transaction=" << r.m_hTransaction << " status=" << int(r.m_eStatus) << " user=" << r.m_hUser
            << " index=" << r.m_nRequestIndex << " percent=" << r.m_uPercentDone
            << " path=" << text(r.m_strCurrentFilePath) << " name=" << text(r.m_strOrigFileName);
        }));
    add("WM_FTS_QUERY", recordHandler<CFTSQueryRecord>([](auto &o, auto &r) {
          o << offer(r) << " authenticated=" << int(r.m_bSenderAuthenticated);
        }));
    add("WM_FTS_SHAREDFILES_START", recordHandler<CSharedFileStartRecord>([](auto &o, auto &r) { o << offer(r); }));
    add("WM_FTS_SHAREDFILES_PUT", recordHandler<CSharedFolderPutRecord>([](auto &o, auto &r) {
          o << offer(r) << " destination=" << text(r.m_strDestination);
        }));
    add("WM_FTS_SHAREDFILES_UPDATE", recordHandler<CSharedFileListRecord>([](auto &o, auto &r) {
          // `entries` is the count stored in the record, while `list` comes from walking it, so a
          // test can compare the two.
          o << "peer=" << r.m_hPeer << " entries=" << r.m_nEntries << " status=" << int(r.m_eFileShareStatus)
            << " writeable=" << int(r.m_bIsWriteable) << " folder=" << text(r.m_strSharedFolderPath) << " list=";
          for (POSITION at = r.m_entries.GetHeadPosition(); at != nullptr;) {
            CFileAttributes &e = r.m_entries.GetNext(at);
            o << "[" << text(e.m_strName) << ":" << e.m_uSize << ":" << text(e.m_strStatus) << ":"
              << int(e.m_bIsDir) << ":" << int(e.m_bHasSubFolder) << "]";
          }
        }));
    add("WM_FTS_SHAREDFILES_ERROR", recordHandler<CSharedFileErrorRecord>([](auto &o, auto &r) {
          o << "status=" << int(r.m_eFileShareStatus) << " peer=" << r.m_hPeer << " files=" << r.m_nFiles
            << " normal=" << int(r.m_bIsNormalFileTransfer) << " names=";
          for (POSITION at = r.m_fileNames.GetHeadPosition(); at != nullptr;)
            o << "[" << text(r.m_fileNames.GetNext(at)) << "]";
        }));
    add("WM_FTS_SHAREDFILELISTPROGRESS", plain());
    add("WM_ICS_REQUEST", plain());
    add("WM_ICS_REQUEST_CANCEL", plain());
    add("WM_ICS_STATUS", plain());
    add("WM_ICS_CLIENT_CONNECT", plain());
    add("WM_ICS_INVOKE_PAGER", plain());
    add("WM_ICS_HOST_DISCONNECT", recordHandler<CICSDisconnectRecord>([](auto &o, auto &r) {
          o << "host=" << r.m_hHost << " reason=" << r.m_nReason;
        }));
    add("WM_IMS_UPDATE", plain());
    add("WM_VREN_CARD_CONTROL_STATUS", plain());
    add("WM_VREN_INTERNET_AVAILABILITY", plain());
    add("WM_VREN_WIRELESS_CARD_AVAILABILITY", plain());
    add("WM_MMS_UPDATE", recordHandler<LUM_MMS_TUserInfo>([](auto &o, auto &r) {
          o << "id=" << r.nId << " status=" << int(r.eStatus) << " name=" << text(GSI_narrow(r.wszFriendlyName));
        }));
    add("WM_MMS_DUPLICATE_UID", plain());
    add("WM_MMS_LOCALCERTINVALID", plain());
    add("WM_REMOTE_CONNECTIONFAILED", plain());
    add("WM_MMS_SECURITYREQUEST", recordHandler<CSecurityRequestRecord>([](auto &o, auto &r) {
          o << "user=" << r.m_hUser << " transaction=" << r.m_hTransaction << " timeout=" << r.m_nTimeoutSeconds;
        }));
    add("WM_MMS_SECURITYSTATUS", recordHandler<CSecurityStatusRecord>([](auto &o, auto &r) {
          o << "user=" << r.m_hUser << " transaction=" << r.m_hTransaction << " initiator=" << int(r.m_bRoleIsInitiator)
            << " status=" << int(r.m_eAuthStatus) << " info=" << r.m_userInfo.nId << ":"
            << text(GSI_narrow(r.m_userInfo.wszFriendlyName));
        }));
    // Not made with recordHandler, because the owned object is a CString in LPARAM and not a
    // record in WPARAM.
    m_handlers[RegisterWindowMessageA("WM_MMS_NETWORKCHANGE")] = {
        "WM_MMS_NETWORKCHANGE", [](WPARAM, LPARAM lParam) {
          auto *name = reinterpret_cast<CString *>(lParam);
          std::string line = "name=" + text(*name);
          delete name;
          return line;
        }};
    add("WM_MMS_GENERICERROR", recordHandler<CGenericErrorRecord>([](auto &o, auto &r) {
          o << "type=" << int(r.m_eErrorType) << " code=" << r.m_uErrorCode << " params=";
          for (INT_PTR i = 0; i < r.m_parameters.GetSize(); ++i)
            o << "[" << text(r.m_parameters[i]) << "]";
        }));
    add("WM_NIS_INVITE", recordHandler<CNISEventRecord>([](auto &o, auto &r) {
          // Values without labels, so their order matters to the tests: invitation, user, value,
          // as in "WM_NIS_INVITE 7 3 1".
          o << r.m_hInvitation << " " << r.m_hUser << " " << r.m_nValue;
        }));
    add("WM_NIS_STATUS", recordHandler<CNISEventRecord>([](auto &o, auto &r) {
          o << r.m_hInvitation << " " << r.m_hUser << " " << r.m_nValue;
        }));
    add("WM_NORS_REQUEST", recordHandler<CNORSRequestRecord>([](auto &o, auto &r) {
          o << "peer=" << r.m_hPeer << " mode=" << r.m_nMode << " databases=" << r.m_nDatabases
            << " value=" << r.m_nValue << " noText=" << r.m_noText << " paths=";
          for (POSITION at = r.m_databases.GetHeadPosition(); at != nullptr;)
            o << "[" << text(r.m_databases.GetNext(at).m_strPath) << "]";
        }));
    add("WM_NORS_UPDATE", recordHandler<CNORSUpdateRecord>([](auto &o, auto &r) {
          o << "code=" << r.m_nCode << " value=" << r.m_nValue << " second=" << r.m_nSecondValue
            << " third=" << r.m_nThirdValue << " text=" << text(r.m_strText) << " stats=";
          // One bracket for each database, with its users inside: database "mail" with user "u1",
          // value 3 and counters 4 and 5 gives "[mail 3:u1:4:5]" when there are just those two
          // counters.
          for (POSITION at = r.m_statistics.GetHeadPosition(); at != nullptr;) {
            CNORSDatabaseStats &d = r.m_statistics.GetNext(at);
            o << "[" << text(d.m_strName);
            for (POSITION u = d.m_users.GetHeadPosition(); u != nullptr;) {
              CNORSUserStats &user = d.m_users.GetNext(u);
              o << " " << user.m_nValue << ":" << text(user.m_strName);
              for (int c : user.m_aCounters)
                o << ":" << c;
            }
            o << "]";
          }
        }));
    add("WM_NORS_CLOCK_SYNC", plain());
    add("WM_PDS_START_RESULT", plain());
    add("WM_PDS_REQUEST_FAILED", plain());
    add("WM_PDS_QUERY_REPLY", recordHandler<CPDSQueryReplyRecord>([](auto &o, auto &r) {
          o << "peer=" << r.m_hPeer << " count=" << r.m_nAppts << " list=" << r.m_appointments.GetCount();
        }));
    // One writer for request and reply, which carry the same record type; the message name at the
    // start of the line tells them apart.
    auto meeting = [](auto &o, CPDSMeetingRecord &r) {
      o << "peer=" << r.m_hPeer << " value=" << r.m_hAppIDOrReply
        << " subject=" << text(GSI_narrow(r.m_request.wszSubject));
    };
    add("WM_PDS_MEETING_REQUEST", recordHandler<CPDSMeetingRecord>(meeting));
    add("WM_PDS_MEETING_REPLY", recordHandler<CPDSMeetingRecord>(meeting));
    add("WM_PDS_VCARD_TRANSFER", recordHandler<CPDSVCardRecord>([](auto &o, auto &r) {
          o << "result=" << int(r.m_eResult) << " transfer=" << r.m_hFileTransfer
            << " name=" << text(GSI_narrow(r.m_wszFileName));
        }));
    add("WM_PSS_REQUEST", recordHandler<CPSSRequestRecord>([](auto &o, auto &r) {
          o << "peer=" << r.m_hPeer << " transaction=" << r.m_hTransaction << " files=" << r.m_nFiles
            << " timeout=" << r.m_nTimeoutValue << " list=";
          for (POSITION at = r.m_files.GetHeadPosition(); at != nullptr;) {
            NEB_CFileInfo &f = r.m_files.GetNext(at);
            o << "[" << text(f.m_strName) << ":" << f.m_uSize << ":" << int(f.m_bIsDir) << "]";
          }
        }));
    add("WM_PSS_STATUS", recordHandler<CPSSStatusRecord>([](auto &o, auto &r) {
          o << "transaction=" << r.m_hTransaction << " status=" << int(r.m_eStatus) << " index=" << r.m_nFileIndex
            << " percent=" << r.m_nPercentDone << " file=" << text(r.m_strFileName);
        }));
    add("WM_RM_EVENT", plain());
    add("WM_RM_RESOURCE_CONNECT_STATUS", recordHandler<CConnectStatusRecord>([](auto &o, auto &r) {
          o << r.m_hTransaction << " " << r.m_hPeer << " " << r.m_hResource << " " << int(r.m_eStatus);
        }));
    // WM_USER is a fixed number and not a registered name, so it goes into the map directly. Any
    // WM_USER sent to this window is therefore taken as a pointer to this record.
    m_handlers[WM_USER] = {"WM_USER", recordHandler<CShareRequestStatusRecord>([](auto &o, auto &r) {
                             o << r.m_hTransaction << " " << r.m_hResource << " " << int(r.m_eShareType) << " "
                               << int(r.m_eRequestType) << " " << int(r.m_eStatus);
                           })};
    m_handlers[RegisterWindowMessageA("WM_WBS_EVENT")] = {
        "WM_WBS_EVENT", [](WPARAM wParam, LPARAM) {
          auto *r = reinterpret_cast<CWBSEventRecord *>(wParam);
          std::ostringstream o;
          // The action data is copied by its length, so zero bytes inside it are kept. `own` tells
          // whether there was a data pointer at all, which an empty `data` alone would not show.
          o << "session=" << r->hChatSession << " type=" << int(r->eType) << " user=" << r->hUser
            << " page=" << r->hPage << " action=" << r->hAction << " bytes=" << r->uActionDataBytes << " data="
            << std::string(reinterpret_cast<char *>(r->pActionData), r->uActionDataBytes)
            << " own=" << (r->pActionData != nullptr ? 1 : 0);
          // This record is released through the event class's own function and not with a plain
          // delete, again after its fields were copied.
          CWBSEvents::deleteRecord(r);
          return o.str();
        }};
    add("WM_MMS_DISCOVERYACTIVE", plain());
  }

  static LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    EngineRecorder *self = s_current;
    if (self != nullptr) {
      auto found = self->m_handlers.find(message);
      if (found != self->m_handlers.end()) {
        // The handler runs before the lock is taken, so a test that sees the line knows the record
        // is already deleted, and formatting does not hold up readers.
        std::string line = found->second.first + " " + found->second.second(wParam, lParam);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_lines.push_back(line);
        self->m_changed.notify_all();
        return 0;
      }
    }
    if (message == WM_CLOSE) {
      DestroyWindow(hwnd);
      return 0;
    }
    if (message == WM_DESTROY) {
      // Makes GetMessageA in run() return 0, which ends the loop and lets the join in destroy()
      // finish.
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

  void run(std::promise<HWND> &made) {
    addHandlers();
    // Set before the window is created, since the window procedure is already called during
    // creation, and after the handlers are complete.
    s_current = this;
    static std::once_flag registered;
    // The window class outlives each recorder and registering the same name twice fails, so it is
    // done once for the process, whichever recorder's thread comes first.
    std::call_once(registered, [] {
      WNDCLASSA windowClass{};
      windowClass.lpfnWndProc = &EngineRecorder::windowProc;
      windowClass.lpszClassName = "MarvaneEngineRecorder";
      RegisterClassA(&windowClass);
    });
    // Created on this thread so that its messages arrive in this thread's queue. Without
    // WS_VISIBLE it is not shown.
    HWND hwnd = CreateWindowExA(0, "MarvaneEngineRecorder", "Engine", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
    // Releases the constructor. What is posted before the loop below starts waits in the queue.
    made.set_value(hwnd);
    MSG msg;
    // The comparison with 0 also ends the loop on GetMessageA's error result, -1, which a plain
    // truth test would take for a message.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
      DispatchMessageA(&msg);
    s_current = nullptr;
  }

  // One recorder at a time: the window procedure finds it here.
  static inline std::atomic<EngineRecorder *> s_current{nullptr};

  // Being joinable also serves as the mark that destroy() has not run yet.
  std::thread m_thread;
  // Keeps its old value after destroy(), when it no longer names a live window.
  HWND m_hwnd = nullptr;
  // From message id to the name that starts the line and the handler that writes the rest and
  // frees what the message owns.
  std::map<UINT, std::pair<std::string, Handler>> m_handlers;
  std::mutex m_lock;
  std::condition_variable m_changed;
  // In the order the window handled the messages; guarded by m_lock, with m_changed notified on
  // each addition.
  std::vector<std::string> m_lines;
};

} // namespace testsupport
