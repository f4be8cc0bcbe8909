// The frame's answers to the services' events: each question or notice becomes a pager with its
// text, icon, buttons, blink and countdown, and later events keep open pagers in step.
#include "CCEMainFrame.h"

#include "CCEPagerWnd.h"
#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CEEventRecords.h"
#include "CEHelpers.h"
#include "CEPagerTexts.h"
#include "CEResource.h"
#include "NEB_CFileDialog.h"
#include "shellapi.h"

namespace {

// These numbers go to the pager as plain integers, and the busy notice in replyToNote passes a
// literal 2, so existing values must not be renumbered.
enum EIcon { Icon_Question = 0, Icon_Calendar = 1, Icon_Alert = 2, Icon_File = 3, Icon_Note = 4 };

// A null text in a record becomes an empty string, so the text builders and the stored strings
// need no null case.
CString recordText(const CERecordText &text) { return CString(text.isNull() ? TEXT("") : text.get()); }

// A button with its picture and the answer's word beside it, so that Accept is never taken
// for Decline.
CPagerButton button(UINT id, int icon, UINT word) {
  CPagerButton b;
  b.id = id;
  b.icon = icon;
  // A word of 0 leaves the caption empty, and the button then has its picture alone.
  if (word != 0) b.caption.LoadString(word);
  return b;
}

// The conversion lets a temporary of this type be passed where makePager wants an array. The
// temporary lives until the end of that call's full expression, so the pointer must not be kept
// beyond it. answerPager recognises acceptance by 1050; for kinds 8, 18 and 19 another id counts
// as declining.
struct AcceptDecline {
  CPagerButton buttons[2] = {button(1050, 5, IDS_CE_ANSWER_ACCEPT), button(1051, 6, IDS_CE_ANSWER_DECLINE)};
  operator const CPagerButton *() const { return buttons; }
};

// answerPager has no case for kinds 3, 6, 7, 16 and 17, so on those pagers this button just closes
// them and nothing is sent to a service.
struct CloseButton {
  CPagerButton buttons[1] = {button(1056, 6, IDS_CE_ANSWER_CLOSE)};
  operator const CPagerButton *() const { return buttons; }
};

// On false the contents of info must not be used; callers test the result before they read a
// field.
bool knownUser(unsigned int hUser, LUM_MMS_TUserInfo &info) {
  return CCEUserDirectory::instance().getUserInfo(hUser, &info);
}

} // namespace

// A pager of the kind with its content, made current with the alert sound.
static void showPager(CCEMainFrame *frame, CCEPagerWnd *pager) {
  // Null is accepted so that the result of makePager can be passed straight in.
  if (pager != nullptr) frame->addPager(pager, TRUE, TRUE);
}

// Sets up what the kinds have in common but does not show the pager. A caller that adds users,
// strings or a countdown must first check for null and do so before showPager. The answers read
// those users and strings by position, so their order has to match what answerPager and its
// helpers expect.
static CCEPagerWnd *makePager(CCEMainFrame *frame, int kind, DWORD request, DWORD user, const CString &text, int icon,
                              const CPagerButton *buttons, int count, int flashing) {
  CCEPagerWnd *pager = frame->createPager(kind, request, user);
  if (pager == nullptr) return nullptr;
  pager->setText(text, icon);
  pager->setButtons(buttons, count);
  pager->setFlashing(flashing);
  return pager;
}

// Searches afresh after each removal, so no position in the pager list is held while the list
// changes. The loop relies on removePager taking the pager out of what findPager can see.
void CCEMainFrame::closePagers(int kind, DWORD request) {
  while (CCEPagerWnd *pager = findPager(kind, request)) removePager(pager);
}

// The session serves as the pager's request: status and subject events find the pager by kind 8
// and that session, and the reply goes back to it. The bare subject is kept as string 0 beside the
// displayed sentence, because acceptChat hands it to the activity strip.
void CCEMainFrame::OnCHSInvitation(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEChsInvitationRecord *>(wParam);
  if (record == nullptr) return;
  const CString subject = recordText(record->pwszSubject);
  const CString text = ChatInvitationText(subject, getUserDisplayName(record->hSender), record->bMultiParticipants);
  CCEPagerWnd *pager = makePager(this, 8, record->hSession, record->hSender, text, Icon_Question, AcceptDecline(), 2, 1);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hSender);
  pager->m_aStrings.push_back(subject);
  pager->setCountdown(int(record->nSecTimeout));
  showPager(this, pager);
}

void CCEMainFrame::OnCHSUserStatus(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEChsUserStatusRecord *>(wParam);
  // Status 8 withdraws the invitation's pager; other statuses leave it open.
  if (record != nullptr && int(record->eStatus) == 8) closePagers(8, record->hSession);
}

// Replaces the stored subject, so that accepting afterwards opens the chat under the new one. If
// the pager has already closed there is nothing to update.
void CCEMainFrame::OnCHSSubjectUpdate(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEChsTextRecord *>(wParam);
  if (record == nullptr) return;
  CCEPagerWnd *pager = findPager(8, record->hSession);
  if (pager == nullptr) return;
  // Makes sure that index 0 exists before it is assigned.
  if (pager->m_aStrings.empty()) pager->m_aStrings.resize(1);
  pager->m_aStrings[0] = recordText(record->text);
}

// A missing service or a failed call returns the largest 64-bit value, so an unknown amount of
// space reads as unlimited and not as a full disk.
unsigned long long CCEMainFrame::freeReceiveBytes() const {
  short folder[MAX_PATH] = {};
  if (m_pFTS == nullptr || FAILED(m_pFTS->getReceiveFolder(MAX_PATH, folder))) return ~0ull;
  ULARGE_INTEGER available{};
  // The first output is the space available to the calling user, which under a disk quota can be
  // less than the free space of the whole disk.
  if (!GetDiskFreeSpaceExW(reinterpret_cast<LPCWSTR>(folder), &available, nullptr, nullptr)) return ~0ull;
  return available.QuadPart;
}

void CCEMainFrame::OnFTSQuery(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEFtsQueryRecord *>(wParam);
  if (record == nullptr) return;
  LUM_MMS_TUserInfo sender{};
  // The e-mail answer needs a sender the directory knows and a flag of exactly 1.
  bool email = knownUser(record->hSender, sender) && sender.bEmailAvailable == 1;
  std::vector<CString> names;
  for (const LUM_FTS_TRequestInfo &item : record->pRequestInfos) {
    names.push_back(CString(item.wszFileName));
    // One folder among the items takes the e-mail answer away from the whole offer, and files
    // after it do not bring it back.
    if (item.bIsDir) email = false;
  }
  const CEFileOfferText offer = FileOfferText(recordText(record->pMessage), getUserDisplayName(record->hSender), names,
                                              OfferedBytes(record->pRequestInfos), freeReceiveBytes(),
                                              record->nTimeoutSeconds);
  // The e-mail button stands last, so passing a count of 2 instead of 3 leaves it out without a
  // second array.
  const CPagerButton buttons[] = {button(1050, 5, IDS_CE_ANSWER_ACCEPT), button(1051, 6, IDS_CE_ANSWER_DECLINE),
                                  button(1007, 7, IDS_CE_ANSWER_EMAIL)};
  CCEPagerWnd *pager =
      makePager(this, 0, record->hTransaction, record->hSender, offer.text, Icon_Question, buttons, email ? 3 : 2, 1);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hSender);
  // On acceptance answerPager hands these users and names to the activity strip as the description
  // of the new transfer.
  pager->m_aStrings = names;
  pager->setMaxHeight(95);
  // The seconds come from FileOfferText, which was given the record's timeout, and not from the
  // record directly.
  pager->setCountdown(offer.countdownSeconds);
  showPager(this, pager);
}

void CCEMainFrame::OnFTSStatus(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEFtsStatusRecord *>(wParam);
  // Only status 10 has an effect here: it closes what is still being asked about the transaction.
  if (record == nullptr || int(record->eStatus) != 10) return;
  closePagers(0, record->hTransaction);
  // saveAs is waiting inside this dialog's DoModal. Cancelling lets it return, and it then looks
  // its pager up again by window handle before using it. The transaction is compared so that the
  // end of one transfer does not cancel the dialog of another.
  if (m_pSaveAsDialog != nullptr && m_hSaveAsTransaction == record->hTransaction) m_pSaveAsDialog->cancel();
  closePagers(2, record->hTransaction);
}

void CCEMainFrame::OnFTSOverwriteQuery(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEOverwriteQueryRecord *>(wParam);
  if (record == nullptr) return;
  // answerPager turns 1053 into option 0, 7 into option 2 and 1018 into option 3, while 1054 opens
  // the save dialog.
  const CPagerButton buttons[] = {button(1053, 5, IDS_CE_YES), button(1054, 25, IDS_CE_SAVE_AS_BUTTON),
                                  button(7, 6, IDS_CE_NO), button(1018, 6, IDS_CE_CANCEL)};
  CCEPagerWnd *pager =
      makePager(this, 2, record->hTransaction, DWORD(-2), OverwriteText(GetFileNameOfPath(record->path)), Icon_File, buttons, 4, 1);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hUser);
  CString folder = record->folder;
  // The separator is added only when missing: "D:\In" becomes "D:\In\". An empty folder has no
  // last character, so it gets one too.
  if (folder.Right(1) != TEXT("\\")) folder += TEXT("\\");
  // saveAs reads these by position: 0 is the present full path, 1 the file name it proposes and 2
  // the folder where its dialog opens. It refuses to run with fewer than three strings.
  pager->m_aStrings = {record->path, GetFileNameOfPath(record->path), GetFolderOfPath(record->path, TRUE), folder};
  showPager(this, pager);
}

void CCEMainFrame::OnFTSGetFilesNoSpace(WPARAM, LPARAM) {
  // The earlier notice is closed first, so repeated events leave one pager and not a pile of them.
  closePagers(7, 0);
  CString text;
  text.LoadString(IDS_CE_SHARED_NO_SPACE);
  showPager(this, makePager(this, 7, 0, DWORD(-2), text, Icon_Alert, CloseButton(), 1, 0));
}

void CCEMainFrame::OnFTSSharedFileError(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEFtsSharedErrorRecord *>(wParam);
  if (record == nullptr) return;
  std::vector<CString> names;
  for (const CERecordText &name : record->fileNames) names.push_back(recordText(name));
  CCEPagerWnd *pager = makePager(this, 3, 0, DWORD(-2), SharedFileErrorText(int(record->eFileShareStatus), names),
                                 Icon_File, CloseButton(), 1, 1);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hUID);
  showPager(this, pager);
}

void CCEMainFrame::OnFTSMaximumFiles(WPARAM wParam, LPARAM lParam) {
  const auto *files = reinterpret_cast<const CStringArray *>(wParam);
  // Nothing is shown for a null or empty list. The names are copied out, and the array itself is
  // not freed here.
  if (files == nullptr || files->GetSize() == 0) return;
  std::vector<CString> names;
  for (INT_PTR i = 0; i < files->GetSize(); ++i) names.push_back(files->GetAt(i));
  const CString text = MaximumFilesText(lParam == 1, CCEUIContext::instance().m_nMaxFiles, names);
  showPager(this, makePager(this, 6, 0, DWORD(-2), text, Icon_Alert, CloseButton(), 1, 0));
}

// The event's number is used twice, as the code that picks the text and as the kind of the pager.
// A code for which AlertText returns an empty string raises no pager.
void CCEMainFrame::OnAlertMaximumCount(WPARAM wParam, LPARAM) {
  const CCEUIContext &context = CCEUIContext::instance();
  const CString text = AlertText(int(wParam), context.m_nMaxRecipients, context.m_nMaxFiles);
  if (text.IsEmpty()) return;
  showPager(this, makePager(this, int(wParam), 0, DWORD(-2), text, Icon_Alert, CloseButton(), 1, 0));
}

void CCEMainFrame::OnPSSNotSharingPrinter(WPARAM wParam, LPARAM) {
  // The request is 0 whoever the user is, so a new notice replaces the last one even when it
  // concerns somebody else.
  closePagers(17, 0);
  const CString text = PrinterNotSharedText(getUserDisplayName(unsigned(wParam)));
  showPager(this, makePager(this, 17, 0, DWORD(-2), text, Icon_Alert, CloseButton(), 1, 0));
}

// One event can stand for several waiting messages, so the queue is read until a fetch fails or
// the service reports that no more are left.
void CCEMainFrame::OnIMSMessageArrived(WPARAM, LPARAM) {
  if (m_pIMS == nullptr) return;
  for (;;) {
    LUM_IMS_TMessage message{};
    unsigned int hSender = 0;
    char more = 0;
    if (FAILED(m_pIMS->getNextMessage(&message, &hSender, &more))) return;
    const CString text(message.pwszText ? message.pwszText : TEXT(""));
    const CString image(message.pwszImage ? message.pwszImage : TEXT(""));
    // The strings come from the COM task allocator and are released here, so the copies above must
    // be made first. CoTaskMemFree accepts null, which is why absent parts need no test. The
    // thumbnail is not used, but it still has to be freed.
    CoTaskMemFree(message.pwszText);
    CoTaskMemFree(message.pwszImage);
    CoTaskMemFree(message.pwszThumbnail);
    showStickyNote(hSender, text, image);
    if (!more) return;
  }
}

// The sender is user 0, which enableNoteReplies compares, and the bare text is string 0, which
// replyToNote passes on as the first line of a chat. The displayed text also includes the sender's
// name and the time, so it would not serve for that.
void CCEMainFrame::showStickyNote(unsigned int hSender, const CString &text, const CString &image) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const CPagerButton buttons[] = {button(1057, 14, IDS_CE_ANSWER_REPLY), button(1058, 8, IDS_CE_ANSWER_CHAT),
                                  button(1056, 6, IDS_CE_ANSWER_CLOSE)};
  CCEPagerWnd *pager = makePager(this, 10, 0, hSender, StickyNoteText(getUserDisplayName(hSender), now, text),
                                 Icon_Note, buttons, 3, 1);
  if (pager == nullptr) return;
  pager->setMaxHeight(110);
  pager->m_aUsers.push_back(hSender);
  pager->m_aStrings.push_back(text);
  pager->setImage(image);
  // A reply needs the sender's record in the directory (the panes, the chooser and the
  // authentication gate read it there): until it arrives the replies wait.
  if (!CCEUserDirectory::instance().knowsUser(hSender)) {
    // Close stays usable meanwhile. OnUserNew or OnUserInfoChange switches these two on again when
    // the sender's record allows it.
    pager->enableButton(1057, FALSE);
    pager->enableButton(1058, FALSE);
  }
  showPager(this, pager);
}

void CCEMainFrame::closeGroupPagers() {
  // Walking from the end means that a removal shifts only entries already visited. With three
  // pagers the indexes are 2, 1 and 0; with none the test fails at once and the body never runs.
  for (size_t i = pagers().size(); i-- > 0;) {
    CCEPagerWnd *pager = pagers()[i];
    if (pager->getKind() == 15 || pager->getKind() == 16) removePager(pager);
  }
}

void CCEMainFrame::OnQueryGroupDelete(WPARAM wParam, LPARAM) {
  const auto *name = reinterpret_cast<const CString *>(wParam);
  if (name == nullptr) return;
  // The delete question and the "already exists" notice replace each other, so two group pagers do
  // not stand side by side.
  closeGroupPagers();
  const CPagerButton buttons[] = {button(1053, 5, IDS_CE_YES), button(1018, 6, IDS_CE_CANCEL)};
  CCEPagerWnd *pager = makePager(this, 15, 0, DWORD(-2), DeleteGroupText(*name), Icon_File, buttons, 2, 0);
  if (pager == nullptr) return;
  // The pager keeps its own copy of the name, which answerPager uses after the event's string may
  // be gone.
  pager->m_aStrings.push_back(*name);
  showPager(this, pager);
}

void CCEMainFrame::OnGroupAlreadyExists(WPARAM wParam, LPARAM) {
  // This handler owns the string and frees it on every return. The sender must therefore allocate
  // it with new and not touch it afterwards, unlike the name in OnQueryGroupDelete, which is only
  // read.
  std::unique_ptr<CString> name(reinterpret_cast<CString *>(wParam));
  if (!name) return;
  closeGroupPagers();
  showPager(this, makePager(this, 16, 0, DWORD(-2), GroupExistsText(*name), Icon_File, CloseButton(), 1, 0));
}

void CCEMainFrame::OnSECAuthRequest(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEAuthRequestRecord *>(wParam);
  if (record == nullptr) return;
  // The transaction is the pager's request, by which OnSECAuthStatus finds it and the answer names
  // it to the membership service.
  CCEPagerWnd *pager = makePager(this, 18, record->hTransaction, DWORD(-2),
                                 AuthRequestText(getUserDisplayName(record->hUser)), Icon_Question, AcceptDecline(), 2, 1);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hUser);
  pager->setCountdown(record->nTimeoutSeconds);
  showPager(this, pager);
}

int CCEMainFrame::OnSECAuthStatus(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEAuthStatusRecord *>(wParam);
  if (record == nullptr) return 1;
  const int status = int(record->eAuthStatus);
  CCEPagerWnd *pager = findPager(18, record->hTransaction);
  // Statuses 6, 7 and 8 end the question if it is still open, and the result is then 0. If the
  // pager is already gone they return 1, just like other statuses and a null record.
  if ((status == 6 || status == 7 || status == 8) && pager != nullptr) {
    removePager(pager);
    return 0;
  }
  return 1;
}

void CCEMainFrame::OnPDSMeetingRequest(WPARAM wParam, LPARAM) {
  // The record is owned here and freed on every return, so its sender must hand it over and not
  // use it again.
  std::unique_ptr<CEPdsMeetingRequestRecord> record(reinterpret_cast<CEPdsMeetingRequestRecord *>(wParam));
  if (!record) return;
  const CString text = MeetingRequestText(getUserDisplayName(record->hPeer), FormatMeetingRequest(record->request));
  // The application id becomes the request, because replyMeetingRequest expects it back with the
  // answer.
  CCEPagerWnd *pager =
      makePager(this, 19, record->hAppID, record->hPeer, text, Icon_Question, AcceptDecline(), 2, 1);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hPeer);
  showPager(this, pager);
}

void CCEMainFrame::OnPDSMeetingRequestReply(WPARAM wParam, LPARAM) {
  std::unique_ptr<CEPdsMeetingRequestRecord> record(reinterpret_cast<CEPdsMeetingRequestRecord *>(wParam));
  if (!record) return;
  const CString text = MeetingReplyText(int(record->eReply) == 1, getUserDisplayName(record->hPeer),
                                        FormatMeetingRequest(record->request));
  // This Close carries 1051 and not 1056. answerPager has no case for kind 20, so either id would
  // simply close the pager.
  const CPagerButton close[] = {button(1051, 6, IDS_CE_ANSWER_CLOSE)};
  CCEPagerWnd *pager = makePager(this, 20, 0, DWORD(-2), text, Icon_Calendar, close, 1, 0);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hPeer);
  showPager(this, pager);
}

void CCEMainFrame::OnPDSRequestFailed(WPARAM wParam, LPARAM) {
  const auto *record = reinterpret_cast<const CEPdsRequestFailedRecord *>(wParam);
  // Only reason 4 is reported to the user; other failures pass without a pager.
  if (record == nullptr || int(record->eReason) != 4) return;
  const CPagerButton close[] = {button(1051, 6, IDS_CE_ANSWER_CLOSE)};
  CCEPagerWnd *pager = makePager(this, 21, 0, DWORD(-2), MeetingSaveFailedText(getUserDisplayName(record->hPeer)),
                                 Icon_Calendar, close, 1, 0);
  if (pager == nullptr) return;
  pager->m_aUsers.push_back(record->hPeer);
  showPager(this, pager);
}

// One sender can have several notes open, so the loop does not stop at the first match. The empty
// test protects the read of user 0.
void CCEMainFrame::enableNoteReplies(unsigned int hUser, BOOL enable) {
  for (CCEPagerWnd *pager : pagers()) {
    if (pager->getKind() != 10 || pager->m_aUsers.empty() || pager->m_aUsers[0] != hUser) continue;
    pager->enableButton(1057, enable);
    pager->enableButton(1058, enable);
  }
}

void CCEMainFrame::OnUserInfoChange(WPARAM wParam, LPARAM lParam) {
  // Only bit 0 of the change mask matters: a mask of 3 goes on, a mask of 2 is ignored.
  if ((lParam & 1) == 0) return;
  LUM_MMS_TUserInfo info{};
  if (!knownUser(unsigned(wParam), info)) return;
  // Status 2 switches the reply buttons off, and other statuses switch them on.
  enableNoteReplies(unsigned(wParam), int(info.eStatus) != 2);
}

void CCEMainFrame::OnUserNew(WPARAM wParam, LPARAM) {
  LUM_MMS_TUserInfo info{};
  // A note may have been shown before its sender was in the directory, with its replies disabled.
  // Both lookups must succeed before they are enabled.
  if (!CCEUserDirectory::instance().knowsUser(unsigned(wParam)) || !knownUser(unsigned(wParam), info)) return;
  enableNoteReplies(unsigned(wParam), int(info.eStatus) != 2);
}
