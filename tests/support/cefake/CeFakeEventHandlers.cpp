// Stand-ins for the frame's handlers of service events, pager answers, user commands and the
// compose panes' replies, for the tests of the dispatcher: each logs its call ("frame OnFTSStatus"); those that end a record's chain delete it.
#include "CeFake.h"

#include "CCEMainFrame.h"
#include "CEEventRecords.h"

namespace {
// Replaces the frame's event handlers with versions that write one "frame <name>" line to the
// shared log, so a test can check which handler the dispatcher chose and in what order. Nearly all
// of them ignore their parameters and free nothing. Three take the pointer in wParam as their own
// and delete it, which makes them the end of that record's path. The authentication status handler
// is the one that returns a value, and it reads it from the shared answers.
void called(const char *name) { cefake::record(std::string("frame ") + name); }
} // namespace

void CCEMainFrame::closeGroupPagers() { called("closeGroupPagers"); }
void CCEMainFrame::OnFTSStatus(WPARAM, LPARAM) { called("OnFTSStatus"); }
void CCEMainFrame::OnFTSQuery(WPARAM, LPARAM) { called("OnFTSQuery"); }
void CCEMainFrame::OnFTSSharedFileError(WPARAM, LPARAM) { called("OnFTSSharedFileError"); }
void CCEMainFrame::OnCHSInvitation(WPARAM, LPARAM) { called("OnCHSInvitation"); }
void CCEMainFrame::OnCHSUserStatus(WPARAM, LPARAM) { called("OnCHSUserStatus"); }
void CCEMainFrame::OnCHSSubjectUpdate(WPARAM, LPARAM) { called("OnCHSSubjectUpdate"); }
void CCEMainFrame::OnIMSMessageArrived(WPARAM, LPARAM) { called("OnIMSMessageArrived"); }
void CCEMainFrame::OnFTSOverwriteQuery(WPARAM, LPARAM) { called("OnFTSOverwriteQuery"); }
void CCEMainFrame::OnFTSGetFilesNoSpace(WPARAM, LPARAM) { called("OnFTSGetFilesNoSpace"); }
void CCEMainFrame::OnSECAuthRequest(WPARAM, LPARAM) { called("OnSECAuthRequest"); }
void CCEMainFrame::OnPDSRequestFailed(WPARAM, LPARAM) { called("OnPDSRequestFailed"); }
void CCEMainFrame::OnUserInfoChange(WPARAM, LPARAM) { called("OnUserInfoChange"); }
void CCEMainFrame::OnUserNew(WPARAM, LPARAM) { called("OnUserNew"); }
void CCEMainFrame::OnQueryGroupDelete(WPARAM, LPARAM) { called("OnQueryGroupDelete"); }
void CCEMainFrame::OnFTSMaximumFiles(WPARAM, LPARAM) { called("OnFTSMaximumFiles"); }
void CCEMainFrame::OnAlertMaximumCount(WPARAM, LPARAM) { called("OnAlertMaximumCount"); }
void CCEMainFrame::OnPSSNotSharingPrinter(WPARAM, LPARAM) { called("OnPSSNotSharingPrinter"); }
void CCEMainFrame::OnPagerCommand(WPARAM, LPARAM) { called("OnPagerCommand"); }
void CCEMainFrame::OnPagerTimeout(WPARAM, LPARAM) { called("OnPagerTimeout"); }

// The result comes from authStatusTaken, read at each call, so a test can change it between two
// events. It starts as 1. The record is not deleted here, whatever the answer.
int CCEMainFrame::OnSECAuthStatus(WPARAM, LPARAM) {
  called("OnSECAuthStatus");
  return cefake::answers().authStatusTaken;
}
// wParam must be a heap-allocated CEPdsMeetingRequestRecord that nobody else frees, since it is
// deleted here. The cast has to name the type the sender allocated, or the wrong destructor would
// run.
void CCEMainFrame::OnPDSMeetingRequest(WPARAM wParam, LPARAM) {
  called("OnPDSMeetingRequest");
  delete reinterpret_cast<CEPdsMeetingRequestRecord *>(wParam);
}
// The reply arrives in the same record type as the request, and this handler owns it in the same
// way.
void CCEMainFrame::OnPDSMeetingRequestReply(WPARAM wParam, LPARAM) {
  called("OnPDSMeetingRequestReply");
  delete reinterpret_cast<CEPdsMeetingRequestRecord *>(wParam);
}
// Here wParam is a CString made with new, not a record, so the delete must go through CString to
// free its text too.
void CCEMainFrame::OnGroupAlreadyExists(WPARAM wParam, LPARAM) {
  called("OnGroupAlreadyExists");
  delete reinterpret_cast<CString *>(wParam);
}
void CCEMainFrame::OnFileDialogReply(WPARAM, LPARAM) { called("OnFileDialogReply"); }
void CCEMainFrame::OnPrintFileDialogReply(WPARAM, LPARAM) { called("OnPrintFileDialogReply"); }
void CCEMainFrame::OnSharedFileDialogReply(WPARAM, LPARAM) { called("OnSharedFileDialogReply"); }
void CCEMainFrame::OnMessageDialogReply(WPARAM, LPARAM) { called("OnMessageDialogReply"); }
void CCEMainFrame::OnCalendarDialogReply(WPARAM, LPARAM) { called("OnCalendarDialogReply"); }
void CCEMainFrame::OnSharedWebPageDialogReply(WPARAM, LPARAM) { called("OnSharedWebPageDialogReply"); }
// The id is logged in decimal: 40001 gives "frame runMenuCommand 40001". The temporary string
// lives until the end of the full expression, so its c_str() stays valid during the call.
void CCEMainFrame::runMenuCommand(UINT id) { called(("runMenuCommand " + std::to_string(id)).c_str()); }
