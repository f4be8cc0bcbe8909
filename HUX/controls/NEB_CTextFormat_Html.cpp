// The handheld build's exports of a marked-up text block: a range as a string, and the whole
// text as an HTML document file (the chat transcript).
#include "NEB_CTextFormat.h"

#ifdef MARVANE_HANDHELD

#include "GUI_FileBeside.h"
#include "win32_string.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int kLongestExport = 32768;

std::string escapedTitle(const CString &title) {
  std::basic_string<TCHAR> out;
  for (TCHAR c : title.str()) {
    switch (c) {
    case TEXT('&'): out += TEXT("&amp;"); break;
    case TEXT('<'): out += TEXT("&lt;"); break;
    case TEXT('>'): out += TEXT("&gt;"); break;
    case TEXT('"'): out += TEXT("&quot;"); break;
    default: out += c; break;
    }
  }
  return win32::toUtf8(out);
}

bool writeAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The file a path stands for: a symbolic link's final target, so that the link stays one.
std::string finalTarget(const std::string &path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Written beside the target and renamed over it: a failure leaves the old file and no half file.
bool replaceFile(const std::string &path, const std::string &bytes) {
  const std::string target = finalTarget(path);
  if (target.empty()) return false;
  std::string temporary;
  const int fd = gui::makeFileBeside(target, temporary);
  if (fd < 0) return false;
  struct stat existing{};
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::basic_string<TCHAR> unescapedAttribute(const std::basic_string<TCHAR> &value) {
  static const std::pair<const TCHAR *, TCHAR> entities[] = {
      {TEXT("&amp;"), TEXT('&')}, {TEXT("&lt;"), TEXT('<')}, {TEXT("&gt;"), TEXT('>')}, {TEXT("&quot;"), TEXT('"')}};
  std::basic_string<TCHAR> out;
  for (size_t at = 0; at < value.size();) {
    bool decoded = false;
    for (const auto &entity : entities) {
      const std::basic_string<TCHAR> name(entity.first);
      if (value.compare(at, name.size(), name) == 0) {
        out += entity.second;
        at += name.size();
        decoded = true;
        break;
      }
    }
    if (!decoded) out += value[at++];
  }
  return out;
}

// Each exported link ("<a href=...>...</a>", addresses escaped, never nested) the caller has
// HTML for is replaced whole by it.
void replaceLinks(std::basic_string<TCHAR> &html, const NEB_CTextFormat::LinkHtml &linkHtml) {
  const std::basic_string<TCHAR> open(TEXT("<a href=\"")), close(TEXT("</a>"));
  for (size_t at = html.find(open); at != std::basic_string<TCHAR>::npos; at = html.find(open, at)) {
    const size_t addressStart = at + open.size();
    const size_t addressEnd = html.find(TEXT("\">"), addressStart);
    const size_t end = addressEnd == std::basic_string<TCHAR>::npos ? addressEnd : html.find(close, addressEnd);
    if (end == std::basic_string<TCHAR>::npos) return;
    CString replacement;
    const CString address(unescapedAttribute(html.substr(addressStart, addressEnd - addressStart)).c_str());
    if (!linkHtml(address, replacement)) {
      at = end;
      continue;
    }
    const std::basic_string<TCHAR> with = replacement.str();
    html.replace(at, end + close.size() - at, with);
    at += with.size();
  }
}

} // namespace

BOOL NEB_CTextFormat::getFormattedText(int from, int to, CString &out, int format) const {
  const int length = exportText(from, to, nullptr, format);
  if (length < 1 || length - 1 > kLongestExport) return FALSE;
  std::vector<TCHAR> buffer(static_cast<size_t>(length));
  if (exportText(from, to, buffer.data(), format) != length) return FALSE;
  out = buffer.data();
  return TRUE;
}

BOOL NEB_CTextFormat::saveAsHtmlFile(const CString &title, const CString &path) const {
  return saveAsHtmlFile(title, path, LinkHtml());
}

BOOL NEB_CTextFormat::saveAsHtmlFile(const CString &title, const CString &path, const LinkHtml &linkHtml) const {
  if (!m_bHasText || getTextLength() == 0) return FALSE;
  const int length = exportText(0, -1, nullptr, NEB_ETFExport_HTML);
  if (length < 1) return FALSE;
  std::vector<TCHAR> buffer(static_cast<size_t>(length));
  exportText(0, -1, buffer.data(), NEB_ETFExport_HTML);
  std::basic_string<TCHAR> html(buffer.data());
  if (linkHtml) replaceLinks(html, linkHtml);
  // UTF-8 whatever the locale: the C library's multibyte conversion fails under C/POSIX
  const std::string document = "<html><title>" + escapedTitle(title) + "</title><body><p>" + win32::toUtf8(html) +
                               "</p></body></html>";
  return replaceFile(win32::toUtf8(path.str()), document) ? TRUE : FALSE;
}

#endif
