// The pagers' marked-up texts.
#include "CEPagerTexts.h"
#include "CEHelpers.h"

#include "CEResource.h"
#include "LUM_CPeerText.h"
#include "NEB_CTextFormat.h"
#include "NEB_CertificateText.h"

namespace {

// The table's string is the format and the argument only fills its "%s", so a '%' in the argument
// is not read here: "50%%" comes out as "50%%". That is why finished pieces, such as an item list
// or a subject line, can pass through again without a second doubling.
CString formatted(UINT id, const CString &argument) {
  CString text;
  text.Format(LoadedString(id), static_cast<LPCTSTR>(argument));
  return text;
}

// The table's string must take two texts, in the order first, second.
CString formatted(UINT id, const CString &first, const CString &second) {
  CString text;
  text.Format(LoadedString(id), static_cast<LPCTSTR>(first), static_cast<LPCTSTR>(second));
  return text;
}

CString formatted(UINT id, int number) {
  CString text;
  text.Format(LoadedString(id), number);
  return text;
}

// The number comes before the text, so the table's string needs its "%d" ahead of its "%s".
CString formatted(UINT id, int number, const CString &argument) {
  CString text;
  text.Format(LoadedString(id), number, static_cast<LPCTSTR>(argument));
  return text;
}

// Has to be applied exactly once to each peer text, as its last step. "100%" becomes "100%%", and
// the pager's one later formatting turns that back into "100%"; a second doubling would leave a
// '%' too many on the screen.
CString percentDoubled(const CString &text) {
  CString doubled = text;
  doubled.Replace(TEXT("%"), TEXT("%%"));
  return doubled;
}

// Removes control characters, line breaks among them, without shortening the text;
// PagerPeerMessage therefore calls it line by line.
CString plainWhole(const CString &text) {
  LUM_CString plain = LUM_CPeerText::plainText(LUM_CString(static_cast<LPCTSTR>(text)), -1);
  return CString(plain.c_str());
}

// Only the backslash separates, as in a peer's paths: "a\b.txt" gives "b.txt", while "a/b.txt"
// stays whole. A path that ends in a backslash gives an empty name.
CString fileNameOf(const CString &path) {
  int slash = path.ReverseFind('\\');
  return slash < 0 ? path : path.Mid(slash + 1);
}

} // namespace

CString PagerPeerName(const CString &name) { return percentDoubled(peerMarkupText(name)); }

CString PagerPeerLine(const CString &text) { return percentDoubled(toMarkupText(plainWhole(text), 0)); }

CString PagerPeerMessage(const CString &text) {
  // Each line on its own, so that the line breaks survive the removal of control characters.
  CString lines = text;
  // Joins each CR LF into one LF, the only break the loop below looks for.
  lines.Replace(TEXT("\r\n"), TEXT("\n"));
  CString plain;
  int start = 0;
  for (;;) {
    int end = lines.Find('\n', start);
    plain += plainWhole(end < 0 ? lines.Mid(start) : lines.Mid(start, end - start));
    // The last line gets no break of its own, so a message keeps exactly the breaks it had: "a\n"
    // gives "a", a break and an empty last line. An empty message takes one pass and stays empty.
    if (end < 0) break;
    plain += TEXT("\n");
    start = end + 1;
  }
  // The markup is made from the joined message rather than from each line, and the '%' are doubled
  // last, so that those in the marked text are covered too.
  return percentDoubled(toMarkupText(plain, 1));
}

// Each name is made plain and escaped before it enters its piece, so the result is ready for a
// pager text and must not be escaped again. No paths give an empty text.
CString PagerItemList(const std::vector<CString> &paths) {
  CString list;
  const size_t count = paths.size();
  for (size_t i = 0; i < count; ++i) {
    CString name = PagerPeerLine(fileNameOf(paths[i]));
    // The piece depends on position and count. One item takes ONE; two take ONE, LAST; three take
    // FIRST_OF_MANY, MIDDLE, LAST; each further item adds a MIDDLE. Two items have a case of their
    // own because their first name is followed by no comma.
    UINT piece = IDS_CE_ITEM_MIDDLE;
    if (count == 1) piece = IDS_CE_ITEM_ONE;
    else if (i + 1 == count) piece = IDS_CE_ITEM_LAST;
    else if (i == 0) piece = count == 2 ? IDS_CE_ITEM_ONE : IDS_CE_ITEM_FIRST_OF_MANY;
    list += formatted(piece, name);
  }
  return list;
}

unsigned long long OfferedBytes(const std::vector<LUM_FTS_TRequestInfo> &items) {
  unsigned long long total = 0;
  for (const LUM_FTS_TRequestInfo &item : items) total += item.lFileSize;
  return total;
}

CString ChatInvitationText(const CString &subject, const CString &inviterName, BOOL multiParticipants) {
  CString subjectLine;
  // The subject line carries its own line break, so without a subject the invitation starts
  // directly with its sentence and shows no blank line.
  if (!subject.IsEmpty()) subjectLine = formatted(IDS_CE_CHAT_SUBJECT_LINE, PagerPeerLine(subject)) + TEXT("\n");
  return formatted(multiParticipants == 1 ? IDS_CE_CHAT_INVITE_MANY : IDS_CE_CHAT_INVITE_ONE, subjectLine,
                   PagerPeerName(inviterName));
}

CEFileOfferText FileOfferText(const CString &message, const CString &senderName, const std::vector<CString> &paths,
                              unsigned long long totalBytes, unsigned long long freeBytes, int timeoutSeconds) {
  CEFileOfferText offer;
  // These "^i" are the program's own markup around the message. A '^' the peer typed has been
  // doubled by PagerPeerMessage, so it cannot end the pair early.
  if (!message.IsEmpty()) offer.text = TEXT("^i") + PagerPeerMessage(message) + TEXT("^i\n");
  offer.text += formatted(paths.size() == 1 ? IDS_CE_FILE_OFFER_ONE : IDS_CE_FILE_OFFER_MANY,
                          PagerPeerName(senderName), PagerItemList(paths));
  // Items that need exactly the free space still fit.
  const bool fits = totalBytes <= freeBytes;
  offer.text += LoadedString(fits ? IDS_CE_FILE_OFFER_QUESTION : IDS_CE_FILE_OFFER_NO_SPACE);
  // When the items do not fit, the caller's time-out is ignored and the notice counts down from
  // 300 seconds.
  offer.countdownSeconds = fits ? timeoutSeconds : 300;
  return offer;
}

CString OverwriteText(const CString &fileName) { return formatted(IDS_CE_FILE_EXISTS, PagerPeerLine(fileName)); }

CString SharedFileErrorText(int status, const std::vector<CString> &paths) {
  // Any count other than one, zero included, takes the plural text.
  const bool one = paths.size() == 1;
  UINT id = status == 4 ? (one ? IDS_CE_SHARED_IN_USE_ONE : IDS_CE_SHARED_IN_USE_MANY)
                        : (one ? IDS_CE_SHARED_GONE_ONE : IDS_CE_SHARED_GONE_MANY);
  return formatted(id, PagerItemList(paths));
}

CString MaximumFilesText(BOOL gettingFiles, int maximum, const std::vector<CString> &paths) {
  return formatted(gettingFiles == 1 ? IDS_CE_MAX_FILES_GET : IDS_CE_MAX_FILES_PUT, maximum, PagerItemList(paths));
}

// Codes 4 and 5 show the limits the caller passes in. The other three show fixed numbers, which
// are only printed here and not enforced.
CString AlertText(int code, int maximumRecipients, int maximumFiles) {
  switch (code) {
  case 4: return formatted(IDS_CE_MAX_RECIPIENTS, maximumRecipients);
  case 5: return formatted(IDS_CE_MAX_FILES, maximumFiles);
  case 9: return formatted(IDS_CE_CHAT_MAX_USERS, 1000);
  case 11: return formatted(IDS_CE_NOTE_MAX_RECIPIENTS, 50);
  case 14: return formatted(IDS_CE_GROUP_MAX_USERS, 20);
  default: return CString();
  }
}

CString PrinterNotSharedText(const CString &name) { return formatted(IDS_CE_PRINTER_NOT_SHARED, PagerPeerName(name)); }

// localTime is formatted as it comes, without any conversion, so the caller has to turn a UTC time
// into local time first.
CString StickyNoteText(const CString &senderName, const SYSTEMTIME &localTime, const CString &message) {
  // The zeroed buffers leave an empty text in place of a time or date that cannot be formatted.
  TCHAR time[100] = {}, date[100] = {};
  GetTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &localTime, nullptr, time, 100);
  GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &localTime, nullptr, date, 100);
  CString text;
  text.Format(LoadedString(IDS_CE_NOTE_ARRIVED), static_cast<LPCTSTR>(PagerPeerName(senderName)), time, date);
  // The message is appended after the formatting, so its length and its '%' have no part in it.
  return text + TEXT("\n") + PagerPeerMessage(message);
}

CString DeleteGroupText(const CString &group) { return formatted(IDS_CE_DELETE_GROUP_QUESTION, PagerPeerLine(group)); }

CString GroupExistsText(const CString &group) { return formatted(IDS_CE_GROUP_EXISTS, PagerPeerLine(group)); }

CString AuthRequestText(const CString &name) { return formatted(IDS_CE_AUTH_REQUEST, PagerPeerName(name)); }

CString MeetingRequestText(const CString &name, const CString &summary) {
  return formatted(IDS_CE_MEETING_REQUEST, PagerPeerName(name), percentDoubled(summary));
}

// Only the declined text names the peer. The other one puts the summary directly behind the
// table's string, so any break between them has to come from that string.
CString MeetingReplyText(BOOL declined, const CString &name, const CString &summary) {
  if (declined) return formatted(IDS_CE_MEETING_DECLINED, PagerPeerName(name), percentDoubled(summary));
  return LoadedString(IDS_CE_APPOINTMENT_SAVE_FAILED) + percentDoubled(summary);
}

CString MeetingSaveFailedText(const CString &name) { return formatted(IDS_CE_MEETING_SAVE_FAILED, PagerPeerName(name)); }
