// Stand-ins for the windows and handlers the handheld frame names until they exist: the views,
// the security manager window, the pager floaters and the frame's handlers of settings, service
// events, user commands and frame commands. Each call and each registered message a stand-in
// window receives is one line of a shared log ("frame OnFTSStatus", "strip WM_FTS_STATUS"); the
// last receiver of a record deletes it, as the real windows will, so a sanitizer build sees a
// record freed twice or never. The real user list (control 1001) is watched instead: the
// registered messages it receives join the log as "userList <name>".
#pragma once

#include <afxwin.h>

#include <string>
#include <vector>

namespace cefake {

std::vector<std::string> log();
void clearLog();
void record(const std::string &line);
// The registered name of a message of the client ("WM_FTS_STATUS"), or its number.
std::string messageName(UINT message);

// Logs the registered messages the frame's user list, activity strip and real panes (send and
// print files, shared folders, sticky note, calendar, shared web pages) receive (until the
// observer is reset).
void watchUserList();

// Makes `object` a plain child window of that role whose registered messages join the log.
BOOL createPlaceholderView(CWnd *object, const std::string &role, DWORD style, const RECT &rect, CWnd *parent, UINT id);

// How the stand-ins answer.
struct Answers {
  int authStatusTaken = 1;         // OnSECAuthStatus
  BOOL certificateAccepted = TRUE; // the security manager's start-up check
  int chatSubjectResult = IDOK;    // the chat subject dialog's answer
  std::string chatSubject;         // and the subject typed
  // The user name of the local certificate made before the start-up check (as when the user made
  // it in an earlier run); none when empty.
  std::string certificateName;
  int pagerHeight = 40;            // the height of a pager floater made from now on
  BOOL securityAvailable = TRUE;   // the security manager's isAvailable
  BOOL validCertificate = TRUE;    // and hasValidCertificate
};
Answers &answers();

} // namespace cefake
