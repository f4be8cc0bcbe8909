// The handheld client's helper functions.
#include "CEHelpers.h"

#include "CEResource.h"
#include "GUI_Shared.h"
#include "GUI_Text.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_CTextFormat.h"
#include "NEB_TextUnits.h"
#include "NEB_TimeFunctions.h"
#include "shellapi.h"
#include "win32_locale.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using tstring = std::basic_string<TCHAR>;

bool isSeparator(TCHAR c) { return c == TEXT('/') || c == TEXT('\\'); }

// Returns the index of the last slash of either kind, or npos. The decrement sits in the loop's
// condition because an unsigned index cannot go below zero to end it.
size_t lastSeparator(const tstring &path) {
  for (size_t i = path.size(); i-- > 0;)
    if (isSeparator(path[i])) return i;
  return tstring::npos;
}


int extentOf(HDC dc, const tstring &text) {
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
  return size.cx;
}

CSize sizeOf(HDC dc, const tstring &text) {
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
  return CSize(size.cx, size.cy);
}

// Only the text is folded, and only for A to Z, so the word must be given in lower case. A text
// that ends before the word does is no match.
bool startsWithNoCase(const tstring &text, size_t at, const char *word) {
  for (size_t i = 0; word[i]; ++i) {
    if (at + i >= text.size()) return false;
    TCHAR c = text[at + i];
    if (c >= TEXT('A') && c <= TEXT('Z')) c = TCHAR(c - TEXT('A') + TEXT('a'));
    if (c != TCHAR(word[i])) return false;
  }
  return true;
}

CString dateText(const SYSTEMTIME &time) {
  TCHAR buffer[128] = {};
  GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer, 128);
  return CString(buffer);
}

CString timeText(const SYSTEMTIME &time) {
  TCHAR buffer[128] = {};
  GetTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, buffer, 128);
  return CString(buffer);
}

bool sameDay(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// Records a refused address, but only while bit 0x80 of the trace mask is set and an error handler
// exists.
void traceRefused(const CString &url) {
  if ((LUM_CError::getCumulativeTraceMask() & 0x80) == 0 || !LUM_CError::m_pcErrorHandlerGlb) return;
  const CString text = CString(TEXT("not opened: ")) + url;
  LUM_CError::m_pcErrorHandlerGlb->trace(0x80, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__, TEXT("CEHelpers"),
                                          TEXT("LaunchBrowser"), text);
}

// The local path a file: address names, with its %XX escapes decoded; empty when it is not one.
std::string filePathOf(const tstring &url) {
  if (url.size() < 5 || !startsWithNoCase(url, 0, "file:")) return std::string();
  std::string rest = win32::toUtf8(url.substr(5));
  if (rest.rfind("//", 0) == 0) {
    const size_t slash = rest.find('/', 2);
    const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && host != "localhost") return std::string();
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Escapes are decoded byte by byte in UTF-8, so "%C3%A9" yields the two bytes of one
    // character. A '%' without two hex digits after it stays as it is.
    if (rest[i] == '%' && i + 2 < rest.size() && isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      path += char(std::strtol(rest.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // Only absolute paths count. A decoded "%00" is refused because the C calls that take the path
  // would stop reading at it.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::string();
  return path;
}

// Resolves symbolic links and ".." parts; a path that does not exist gives an empty string.
std::string realPath(const std::string &path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isBelow(const std::string &path, const std::string &folder) {
  if (folder.empty()) return false;
  // The closing slash keeps "/data/app2/x" from counting as below "/data/app".
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  return path.rfind(base, 0) == 0;
}

// A file: address of an existing file below the program's or the application data folder.
bool isOwnFile(const tstring &url) {
  // The path is resolved before it is compared, and so are the two folders below, so a link or
  // ".." is judged by where it leads. A malformed address and a missing file both end up as the
  // empty path.
  const std::string path = realPath(filePathOf(url));
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  LUM_CApp *app = LUM_CApp::getInstance();
  if (!app) return false;
  LUM_CString program, data;
  app->getAppPath(program, false);
  app->getAppDataDir(data);
  for (const LUM_CString *folder : {&program, &data})
    if (isBelow(path, realPath(win32::toUtf8(static_cast<const TCHAR *>(*folder))))) return true;
  return false;
}

bool isWebAddress(const tstring &url) {
  for (const char *scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (startsWithNoCase(url, 0, scheme) && url.size() > std::char_traits<char>::length(scheme)) return true;
  return false;
}

} // namespace

// ---- text conversion

CString HtmlToPlainText(const CString &line) {
  const tstring in = line.str();
  tstring plain;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == TEXT('<')) {
      const size_t end = in.find(TEXT('>'), i);
      if (end == tstring::npos) break; // an unclosed tag at the end goes
      // Only the exact four characters, in either case, break the line. "<br/>" is dropped like
      // other tags, which differs from CEChatText::plainText.
      if (end - i + 1 == 4 && startsWithNoCase(in, i, "<br>")) plain += TCHAR(10);
      i = end;
    } else if (in[i] != TEXT('>')) {
      plain += in[i];
    }
  }
  static const struct {
    const TCHAR *entity;
    TCHAR character;
  } kEntities[] = {{TEXT("&amp;"), TEXT('&')}, {TEXT("&quot;"), TEXT('"')}, {TEXT("&lt;"), TEXT('<')},
                   {TEXT("&gt;"), TEXT('>')}};
  // from the left, earliest entity first; a replaced character is not looked at again
  tstring out;
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto *match = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [&](const auto &e) { return plain.compare(i, tstring(e.entity).size(), e.entity) == 0; });
    if (plain[i] == TEXT('&') && match != std::end(kEntities)) {
      out += match->character;
      // One less than the entity's length, because the loop adds the last step itself.
      i += tstring(match->entity).size() - 1;
    } else {
      out += plain[i];
    }
  }
  return CString(out.c_str());
}

// Each character is looked at once, so the '&' of an entity just written is not escaped again.
CString EscapeHtml(const CString &text) {
  tstring out;
  for (TCHAR c : text.str()) {
    switch (c) {
    case TEXT('"'): out += TEXT("&quot;"); break;
    case TEXT('&'): out += TEXT("&amp;"); break;
    case TEXT('<'): out += TEXT("&lt;"); break;
    case TEXT('>'): out += TEXT("&gt;"); break;
    default: out += c; break;
    }
  }
  return CString(out.c_str());
}

// '%' is escaped along with the space so that decoding restores the path exactly: "a%20 b" becomes
// "a%2520%20b", which filePathOf turns back into "a%20 b".
CString EscapeUrlPath(const CString &path) {
  tstring out;
  for (TCHAR c : path.str()) {
    if (c == TEXT('%')) out += TEXT("%25");
    else if (c == TEXT(' ')) out += TEXT("%20");
    else out += c;
  }
  return CString(out.c_str());
}

// Writes no "//", so filePathOf finds no host to check: "/a b" becomes "file:/a%20b" and comes
// back as "/a b".
CString MakeFileUrl(const CString &path) { return CString(TEXT("file:")) + EscapeUrlPath(path); }

// Characters below 32 are removed, not replaced, so words parted only by a tab or line break join
// up. Trimming takes spaces alone, and a text of nothing but spaces becomes empty.
CString StripControlChars(const CString &text, BOOL trim) {
  tstring out;
  for (TCHAR c : text.str())
    if (c >= 32) out += c;
  if (trim) {
    const size_t first = out.find_first_not_of(TEXT(' '));
    if (first == tstring::npos) return CString();
    out = out.substr(first, out.find_last_not_of(TEXT(' ')) - first + 1);
  }
  return CString(out.c_str());
}

BOOL HasVisibleChars(const CString &text) {
  for (TCHAR c : text.str())
    if (c >= 33) return TRUE;
  return FALSE;
}

CString StripFileNameChars(const CString &text) {
  // The parentheses are dropped as well as the characters file names cannot hold. Nothing stands
  // in for what is removed, so the result can be empty.
  static const TCHAR kRefused[] = TEXT("(/\\:*?\"<>|)");
  tstring out;
  for (TCHAR c : text.str())
    if (tstring(kRefused).find(c) == tstring::npos) out += c;
  return CString(out.c_str());
}

// ---- paths

CString GetFolderOfPath(const CString &path, BOOL slash) {
  const tstring p = path.str();
  const size_t at = lastSeparator(p);
  if (at == tstring::npos) return CString();
  tstring folder = p.substr(0, at);
  // A root keeps its separator even when slash is false, since it would name something else
  // without it: "/a" gives "/" and "C:\a" gives "C:\", while "/a/b" gives "/a".
  if (slash || folder.empty() || (folder.size() == 2 && folder[1] == TEXT(':'))) folder += p[at];
  return CString(folder.c_str());
}

CString GetFileNameOfPath(const CString &path) {
  const tstring p = path.str();
  const size_t at = lastSeparator(p);
  // A path that ends in a separator has an empty file name; one without a separator is returned
  // whole.
  return at == tstring::npos ? path : CString(p.substr(at + 1).c_str());
}

// ---- fitting to a pixel width

CSize FitTextWithEllipsis(CString &text, CDC *dc, int maxWidth, BOOL plain) {
  HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
  gui::Mnemonics marks;
  marks.plain = text.str();
  // The mnemonic marks come off before measuring, since they take no room on the screen, and go
  // back in after the cut. Plain text keeps its '&' characters as they are.
  if (!plain) marks = gui::stripMnemonics(text.str());
  tstring shown = marks.plain;
  bool shortened = false;
  // A negative width means no limit: the text is only measured.
  if (maxWidth >= 0) {
    shown = tfunits::cutWithEllipsis(hdc, marks.plain, maxWidth, 1);
    shortened = shown != marks.plain;
  }
  const CSize extent = sizeOf(hdc, shown);
  if (plain) {
    text = shown.c_str();
  } else {
    // The three dots are taken off so that the marks return to the kept characters alone; the last
    // argument tells restoreMnemonics that the text was cut.
    const tstring kept = shortened ? shown.substr(0, shown.size() - 3) : shown;
    text = gui::restoreMnemonics(kept, marks.markers, shortened).c_str();
  }
  return extent;
}

CSize FitPathWithEllipsis(CString &path, CDC *dc, int maxWidth) {
  HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
  tstring p = path.str();
  // A path that fits, has no limit or is shorter than two characters stays unchanged.
  if (maxWidth < 0 || extentOf(hdc, p) <= maxWidth || gui::charCount(p) < 2) return sizeOf(hdc, p);
  const TCHAR separator = p.find(TEXT('/')) != tstring::npos ? TEXT('/') : TEXT('\\');
  tstring ending;
  // A closing separator is set aside so that the last part is a name and not empty; each candidate
  // gets it back.
  if (p.back() == separator) {
    ending = tstring(1, separator);
    p.pop_back();
  }
  std::vector<tstring> parts;
  for (size_t start = 0;;) {
    const size_t at = p.find(separator, start);
    parts.push_back(p.substr(start, at == tstring::npos ? tstring::npos : at - start));
    if (at == tstring::npos) break;
    start = at + 1;
  }
  const tstring dots = TEXT("...");
  // Candidates run from shortest to longest. "/a/b/c" splits into "", "a", "b" and "c" and yields
  // ".../c", "/.../c" and "/.../b/c"; the loop stops there because keeping one part more would
  // leave nothing for the dots to replace.
  std::vector<tstring> candidates{dots + separator + parts.back() + ending};
  for (size_t keep = 1; parts.size() >= 2 && keep + 1 < parts.size(); ++keep) {
    tstring c = parts.front() + separator + dots;
    for (size_t i = parts.size() - keep; i < parts.size(); ++i) c += separator + parts[i];
    candidates.push_back(c + ending);
  }
  tstring best;
  for (const tstring &c : candidates) {
    // Each candidate is longer than the one before, so the first that does not fit ends the
    // search.
    if (extentOf(hdc, c) > maxWidth) break;
    best = c;
  }
  // Not even the dots and the last name fit, so the whole path is cut at its end instead, as plain
  // text because '&' in a path is no mnemonic.
  if (best.empty()) {
    CString cut = path;
    const CSize extent = FitTextWithEllipsis(cut, dc, maxWidth, TRUE);
    path = cut;
    return extent;
  }
  path = best.c_str();
  return sizeOf(hdc, best);
}

// ---- numbers, dates, fingerprints

void FormatFileSize(CString &digits) {
  TCHAR separator[512] = {};
  GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, 512);
  tstring text = digits.str();
  // Works from the right, so an insertion never shifts a position still to come: "1234567" becomes
  // "1234,567" and then "1,234,567" where the separator is a comma. The text must hold digits
  // only, since a sign would be counted as one.
  for (int at = int(text.size()) - 3; at > 0; at -= 3) text.insert(size_t(at), separator);
  digits = text.c_str();
}

CString FormatDateTime(const SYSTEMTIME &utc) {
  SYSTEMTIME local = utc;
  utcToLocalSystemTime(&local);
  return dateText(local) + TEXT(" ") + timeText(local);
}

// Shows both times as given, without conversion, so the caller passes local times. The end's date
// appears only when it differs from the start's.
CString FormatTimeRange(const SYSTEMTIME &start, const SYSTEMTIME &end, const CString &separator) {
  CString text = dateText(start) + TEXT("  ") + timeText(start) + separator;
  if (!sameDay(start, end)) text += dateText(end) + TEXT("  ");
  return text + timeText(end);
}

CString FormatMeetingRequest(const NEB_PDS_TMeetingRequest &request) {
  CString text;
  if (request.wszSubject[0])
    text += CString(TEXT("\n")) + LoadedString(IDS_CE_MEETING_SUBJECT) + toMarkupText(request.wszSubject, 0);
  if (request.wszLocation[0])
    text += CString(TEXT("\n")) + LoadedString(IDS_CE_MEETING_LOCATION) + toMarkupText(request.wszLocation, 0);
  text += CString(TEXT("\n")) + LoadedString(IDS_CE_MEETING_TIME);
  // Copies are converted and the request keeps its UTC times. The days are compared after the
  // conversion, because two times on different UTC days can fall on one local day.
  SYSTEMTIME start = request.stStarts, end = request.stEnds;
  utcToLocalSystemTime(&start);
  utcToLocalSystemTime(&end);
  const CString dash = LoadedString(IDS_CE_TIME_SEPARATOR);
  // An all-day meeting shows dates without times, and a single date when it starts and ends on the
  // same local day.
  if (request.eAppType == NEB_PDS_EAppointmentType_ALLDAY) {
    text += dateText(start);
    if (!sameDay(start, end)) text += dash + dateText(end);
    return text + LoadedString(IDS_CE_MEETING_ALL_DAY);
  }
  text += dateText(start) + TEXT("  ") + timeText(start) + dash;
  if (!sameDay(start, end)) text += dateText(end) + TEXT("  ");
  return text + timeText(end);
}

CString FormatFingerprint(const BYTE *bytes) {
  CString text;
  for (int group = 0; group < 8; ++group) {
    CString part;
    // Reads 16 bytes in all, two to a group with the high byte first: 0x01 and 0xAB give "01AB".
    // The fourth group is followed by its dash and then a line break, which makes two lines of
    // four groups.
    part.Format(TEXT("%04X"), unsigned(bytes[2 * group]) << 8 | bytes[2 * group + 1]);
    text += part;
    if (group < 7) text += TEXT("-");
    if (group == 3) text += TEXT("\n");
  }
  return text;
}

// ---- menus by handle

BOOL IsMenuHandle(HMENU menu) { return GetMenuItemCount(menu) != -1; }

int GetMenuItemCountByHandle(HMENU menu) { return GetMenuItemCount(menu); }

// Text beyond 255 characters is cut off by the buffer.
int GetMenuStringByHandle(HMENU menu, UINT item, CString &text, UINT flags) {
  TCHAR buffer[256] = {};
  const int length = GetMenuString(menu, item, buffer, 256, flags);
  text = buffer;
  return length;
}

UINT GetMenuItemIDByHandle(HMENU menu, int position) { return GetMenuItemID(menu, position); }

UINT GetMenuStateByHandle(HMENU menu, UINT item, UINT flags) { return GetMenuState(menu, item, flags); }

BOOL TrackPopupMenuByHandle(HMENU menu, UINT flags, int x, int y, CWnd *owner, LPCRECT rect) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
}

HMENU CopyMenu(HMENU menu) { return copyMenu(menu, 512, true); }

// ---- browser

BOOL LaunchBrowser(const CString &url, HWND watcher) {
  const tstring address = url.str();
  if (address.empty()) return FALSE;
  // The shell would open whatever the text names, programs included, so only web and mail
  // addresses and files from the program's own folders get past this point.
  if (!isWebAddress(address) && !isOwnFile(address)) {
    traceRefused(url);
    return FALSE;
  }
  return StartOpener(url, SEE_MASK_FLAG_NO_UI, watcher, IDS_CE_WEB_BROWSER);
}

namespace {

// The targets whose openers are still deciding, with when each started. An opener that keeps
// running (a browser started in the foreground) stops counting as deciding after a while, so
// that the target can be opened again.
const std::chrono::seconds kOpenerDecides(15);

// Keyed by the exact target text. The mutex is needed because watcher threads release targets
// while the user interface claims them.
struct DecidingOpeners {
  std::mutex lock;
  std::map<tstring, std::chrono::steady_clock::time_point> started;
};

// Never destroyed: the watchers are detached threads that may still release a target while the
// program ends and its statics go.
DecidingOpeners &decidingOpeners() {
  static DecidingOpeners *openers = new DecidingOpeners;
  return *openers;
}

bool claimOpener(const tstring &target) {
  DecidingOpeners &openers = decidingOpeners();
  const std::lock_guard<std::mutex> hold(openers.lock);
  const auto now = std::chrono::steady_clock::now();
  const auto found = openers.started.find(target);
  // Test and entry happen under one lock, so two callers cannot both claim a target. A second
  // request after 3 seconds is refused; one after 20 seconds succeeds and restarts the period.
  if (found != openers.started.end() && now - found->second < kOpenerDecides) return false;
  openers.started[target] = now;
  return true;
}

void releaseOpener(const tstring &target) {
  DecidingOpeners &openers = decidingOpeners();
  const std::lock_guard<std::mutex> hold(openers.lock);
  openers.started.erase(target);
}

} // namespace

// With a window the opener is claimed, watched and reported on; without one it is just started.
// TRUE can also mean that an earlier request for the same target is still under way, so it does
// not prove that this call started anything.
BOOL StartOpener(const CString &target, DWORD mask, HWND window, UINT companion) {
  const tstring key = target.str();
  if (window != nullptr && !claimOpener(key)) {
    // the tap that asked again sees that the first one is still under way
    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    return TRUE;
  }
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  // The process handle is asked for only when it will be watched, because whoever receives it must
  // close it.
  info.fMask = mask | (window != nullptr ? SEE_MASK_NOCLOSEPROCESS : 0);
  info.lpVerb = TEXT("open");
  info.lpFile = key.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&info)) {
    // Without this release a failed start would block further tries until the period ran out.
    if (window != nullptr) releaseOpener(key);
    return FALSE;
  }
  if (window == nullptr) return TRUE;
  // The shell can succeed without starting a process, for example by handing the target to a
  // running program. There is nothing to wait for then, so the claim ends at once.
  if (info.hProcess == nullptr) {
    releaseOpener(key);
    return TRUE;
  }
  ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  // The handle now belongs to the watcher, which closes it.
  WatchOpener(info.hProcess, window, companion, key.c_str());
  return TRUE;
}

// Entries older than the period are passed over, though they stay in the map until released or
// claimed again.
bool OpenersDeciding() {
  DecidingOpeners &openers = decidingOpeners();
  const std::lock_guard<std::mutex> hold(openers.lock);
  const auto now = std::chrono::steady_clock::now();
  for (const auto &opener : openers.started)
    if (now - opener.second < kOpenerDecides) return true;
  return false;
}

void WatchOpener(HANDLE process, HWND window, UINT companion, const CString &target) {
  if (process == nullptr) return;
  // The thread outlives this call, so it captures copies only, the target's text included.
  std::thread([process, window, companion, key = target.str()] {
    DWORD code = 0;
    // Only an exit code that was read and is not zero counts as failure; a wait or query that
    // fails is reported as no failure.
    const bool failed = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                        ::GetExitCodeProcess(process, &code) && code != 0;
    ::CloseHandle(process);
    // Released before the message is posted, so that its receiver can open the same target again
    // at once. The message carries the companion id as WPARAM and 1 for failure or 0 as LPARAM.
    releaseOpener(key);
    if (::IsWindow(window)) ::PostMessage(window, OpenerEndedMessage(), companion, failed ? 1 : 0);
  }).detach();
}

UINT OpenerEndedMessage() {
  // Windows gives the same number for the same name throughout the session. Watcher threads call
  // this too, and the static's initialization is thread-safe.
  static const UINT number = ::RegisterWindowMessage(TEXT("WM_OPENER_ENDED"));
  return number;
}

CString FirstCharacters(const CString &text, int count) {
  int units = 0;
  for (int characters = 0; units < text.GetLength() && characters < count; ++characters) {
    const TCHAR unit = text[units];
    // A surrogate pair counts as one character and is never split: two characters of "a", an emoji
    // and "b" are three units, "a" and the whole emoji. A lone surrogate counts as one, and a
    // count of zero or less gives an empty text.
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && units + 1 < text.GetLength() && text[units + 1] >= 0xDC00 &&
                      text[units + 1] <= 0xDFFF;
    units += pair ? 2 : 1;
  }
  return text.Left(units);
}

// The two rectangles share an edge without overlapping, as a RECT's bottom row is not part of it:
// a client from 0 to 100 with a band of 30 is filled 0 to 30 and 30 to 100. The band's height must
// lie within the client's.
void FillBandedBackground(HDC dc, const RECT &client, int bandHeight, HBRUSH band, HBRUSH rest) {
  RECT top = client;
  top.bottom = client.top + bandHeight;
  ::FillRect(dc, &top, band);
  RECT below = client;
  below.top = client.top + bandHeight;
  ::FillRect(dc, &below, rest);
}

int EditHeightForFont(HWND edit) {
  HDC dc = ::GetDC(edit);
  // A fresh device context has the system font selected, so the control's own font must go in
  // before measuring and come out again before the context is released.
  HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessage(edit, WM_GETFONT, 0, 0)));
  TEXTMETRIC metrics{};
  ::GetTextMetrics(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(edit, dc);
  // Starts from the text's height plus two pixels and lets the control's styles add their frame. A
  // font height of 16 gives 18, and a border of one pixel on each side moves the edges to -1 and
  // 19, hence 20 as the difference.
  RECT frame{0, 0, 0, metrics.tmHeight + 2};
  ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLong(edit, GWL_STYLE)), FALSE, DWORD(::GetWindowLong(edit, GWL_EXSTYLE)));
  return frame.bottom - frame.top;
}

CString LoadedString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The string of that id must hold exactly one placeholder, and one for text, since the value is
// passed as a character pointer.
CString FormattedString(UINT id, const CString &value) {
  CString text;
  text.Format(LoadedString(id), static_cast<LPCTSTR>(value));
  return text;
}
