/*
 * Turns transcript HTML into plain text, works out file names for saving, and writes the live
 * transcript to a file the user chose. Saving wraps the live bytes in an html element inside a
 * temporary file next to the target, and renames that over the target only once it is complete. A
 * failed save therefore leaves an existing target as it was. The text helpers keep no state and
 * return new strings.
 */
#include "CfrmChatTranscript.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
bool startsWithImageTag(const std::string &tag) {
  if (tag.size() < 4 || tag[0] != '<')
    return false;
  const char *img = "img";
  for (int i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(tag[size_t(i) + 1])) != img[i])
      return false;
  return true;
}

std::string decodeEntities(const std::string &text) {
  static const struct {
    const char *entity;
    char character;
  } entities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t earliest = std::string::npos;
    int which = -1;
    for (int i = 0; i < 4; ++i) {
      const size_t at = text.find(entities[i].entity, from);
      // A missing entity gives npos, the largest size_t, so it never wins and which stays -1 once
      // none is left. Taking the earliest match and going on behind it decodes just once:
      // "&amp;lt;" becomes "&lt;", not "<".
      if (at < earliest) {
        earliest = at;
        which = i;
      }
    }
    if (which < 0)
      break;
    out.append(text, from, earliest - from);
    out += entities[which].character;
    from = earliest + std::string(entities[which].entity).size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

bool writeAll(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR)
      continue;
    // A short write is normal and continues with the rest; a write of 0 bytes counts as failure,
    // since retrying it could loop forever.
    if (written <= 0)
      return false;
    bytes += written;
    size -= size_t(written);
  }
  return true;
}

bool copyInto(int target, int source) {
  char block[1024];
  for (;;) {
    const ssize_t got = ::read(source, block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (!writeAll(target, block, size_t(got)))
      return false;
  }
}

// An existing target the user may not write, or marked read-only: the user protected it.
bool writeProtected(const std::string &target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0)
    return false;
  // The rename in write needs permission on the folder, not on the file, so it would replace a
  // protected target without this test. The mode bits are checked as well because access succeeds
  // for root even on a read-only file.
  return ::access(target.c_str(), W_OK) != 0 || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The new document's bytes, times and mode, in a file of its own in the target's folder.
bool writeCopy(int fd, int live, const struct stat &liveStatus) {
  if (!writeAll(fd, "<html>", 6) || !copyInto(fd, live) || !writeAll(fd, "</html>", 7))
    return false;
  const struct timespec times[2] = {liveStatus.st_atim, liveStatus.st_mtim};
  // The times are set after the last write, which would otherwise move the modification time.
  // fchmod replaces the private mode a temporary file is created with, and fsync reports disk
  // errors before the old target is replaced.
  return ::fchmod(fd, liveStatus.st_mode & 07777) == 0 && ::futimens(fd, times) == 0 && ::fsync(fd) == 0;
}
} // namespace

CString CfrmChatTranscript::htmlToText(const CString &html) {
  const std::string in = static_cast<LPCTSTR>(html);
  std::string out, tag;
  bool inTag = false;
  for (char c : in) {
    if (c == '<') {
      inTag = true;
      tag = "<";
    } else if (inTag && c == '>') {
      tag += '>';
      inTag = false;
      if (startsWithImageTag(tag))
        out += "<Image>";
    } else if (inTag) {
      tag += c;
    } else {
      out += c;
    }
  }
  // Entities are decoded only after the tags are gone, so an escaped "&lt;b&gt;" survives as the
  // text "<b>". An unclosed tag at the end is dropped.
  return decodeEntities(out).c_str();
}

CString CfrmChatTranscript::crlfLines(const CString &text) {
  const std::string in = static_cast<LPCTSTR>(text);
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    // Skips the CR of a CR LF pair so the pair yields one break; a lone CR or LF yields one too.
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
      ++i;
    if (in[i] == '\r' || in[i] == '\n')
      out += "\r\n";
    else
      out += in[i];
  }
  return out.c_str();
}

CString CfrmChatTranscript::oneLinePerEntry(const CString &crlfText) {
  std::string text = static_cast<LPCTSTR>(crlfText);
  // Searching on from behind the break just kept merges breaks in pairs: two become one, but four
  // become two, so longer gaps shrink without vanishing.
  for (size_t at = text.find("\r\n\r\n"); at != std::string::npos; at = text.find("\r\n\r\n", at + 2))
    text.erase(at + 2, 2);
  return text.c_str();
}

CString CfrmChatTranscript::folderOf(const CString &path) {
  const int slash = path.ReverseFind('/');
  if (slash < 0)
    return CString();
  return slash == 0 ? CString("/") : path.Left(slash);
}

CString CfrmChatTranscript::fileNameOf(const CString &path) { return path.Mid(path.ReverseFind('/') + 1); }

CString CfrmChatTranscript::proposedName(const CString &folder) {
  std::string base = static_cast<LPCTSTR>(folder);
  if (!base.empty() && base.back() != '/')
    base += '/';
  for (int n = 1; n <= 99; ++n) {
    const std::string name = "Transcript-" + std::to_string(n) + ".html";
    struct stat status {};
    if (::stat((base + name).c_str(), &status) != 0)
      return name.c_str();
  }
  // With all 99 names taken, the first is proposed although it exists.
  return "Transcript-1.html";
}

CString CfrmChatTranscript::withHtmlExtension(const CString &path) {
  // Only the file name is searched, so a dot in a folder doesn't count: "/a.b/chat" gets the
  // extension, "/a/chat.txt" stays.
  return fileNameOf(path).Find('.') < 0 ? path + ".html" : path;
}

bool CfrmChatTranscript::read(const CString &path, CString &text) {
  const int fd = ::open(static_cast<LPCTSTR>(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  std::string bytes;
  char block[1023];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      ok = false;
    if (got <= 0)
      break;
    bytes.append(block, size_t(got));
  }
  ::close(fd);
  // On failure the caller's text is left untouched.
  if (ok)
    text = bytes.c_str();
  return ok;
}

CfrmChatTranscript::Result CfrmChatTranscript::write(const CString &livePath, const CString &target) {
  const std::string targetPath = static_cast<LPCTSTR>(target);
  const CString folder = folderOf(target);
  std::string temporary = std::string(folder.IsEmpty() ? "." : static_cast<LPCTSTR>(folder)) + "/tmpSaveChatXXXXXX.NEB";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  // The X's are replaced in place, hence the writable, terminated buffer; 4 is the length of
  // ".NEB". Using the target's own folder lets the rename replace the target in one step.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0)
    return CANNOT_WRITE;
  temporary = name.data();
  const int live = ::open(static_cast<LPCTSTR>(livePath), O_RDONLY | O_CLOEXEC);
  struct stat liveStatus {};
  const bool written = live >= 0 && ::fstat(live, &liveStatus) == 0 && writeCopy(fd, live, liveStatus);
  if (live >= 0)
    ::close(live);
  // Closed before the rename, and its result counts, because a delayed write error may only show
  // up here.
  const bool closed = ::close(fd) == 0;
  Result result = written && closed ? SAVED : CANNOT_WRITE;
  if (result == SAVED && writeProtected(targetPath))
    result = IN_USE;
  if (result == SAVED && std::rename(temporary.c_str(), targetPath.c_str()) != 0)
    result = CANNOT_WRITE;
  // Each failure after creation ends here, so no temporary file is left beside the target.
  if (result != SAVED)
    ::unlink(temporary.c_str());
  return result;
}
