// The marked-up texts of the frame's pagers, built from the string table. Every text a peer
// chose (a name, a subject, a message, a file name) is made plain and escaped here, and each of
// its '%' doubled: the pager formats its text once more to add the security warning, and a
// peer's "%s" must reach the screen as it stands.
#pragma once

#include "LUM_FTS_IService.h"
#include "afxwin.h"

#include <vector>

// -- a peer's texts, ready to enter a pager text
// A name: no control characters, at most 64 characters, '^' and '%' doubled.
CString PagerPeerName(const CString &name);
// A one-line text kept whole (a subject): no control characters, '^' and '%' doubled.
CString PagerPeerLine(const CString &text);
// A message: its line breaks and length kept, other control characters removed, web links
// marked, '^' and '%' doubled.
CString PagerPeerMessage(const CString &text);
// The items of an offer or a list of files, each by the part after its last backslash:
// "A", "A and B", "A, B, and C" in the string table's pieces.
CString PagerItemList(const std::vector<CString> &paths);

// The bytes of an offer's items, summed in 64 bits: a few large files pass 4 GB together.
unsigned long long OfferedBytes(const std::vector<LUM_FTS_TRequestInfo> &items);

// -- the texts of the pager kinds
CString ChatInvitationText(const CString &subject, const CString &inviterName, BOOL multiParticipants);

// A file offer: the text, and the countdown in seconds (300 when the items do not fit).
struct CEFileOfferText {
  CString text;
  int countdownSeconds = 0;
};
CEFileOfferText FileOfferText(const CString &message, const CString &senderName, const std::vector<CString> &paths,
                              unsigned long long totalBytes, unsigned long long freeBytes, int timeoutSeconds);
CString OverwriteText(const CString &fileName);
// eFileShareStatus 4 is "files in use"; any other status says they are gone.
CString SharedFileErrorText(int status, const std::vector<CString> &paths);
CString MaximumFilesText(BOOL gettingFiles, int maximum, const std::vector<CString> &paths);
// The limit codes 4, 5, 9, 11 and 14; empty for any other code.
CString AlertText(int code, int maximumRecipients, int maximumFiles);
CString PrinterNotSharedText(const CString &name);
// The note's arrival at that local time, in the user's locale (time without seconds, short date).
CString StickyNoteText(const CString &senderName, const SYSTEMTIME &localTime, const CString &message);
CString DeleteGroupText(const CString &group);
CString GroupExistsText(const CString &group);
CString AuthRequestText(const CString &name);
CString MeetingRequestText(const CString &name, const CString &summary);
CString MeetingReplyText(BOOL declined, const CString &name, const CString &summary);
CString MeetingSaveFailedText(const CString &name);
