/*
 * Mails files by building a complete MIME message in memory and feeding it to the standard input
 * of a local mail program. The program and the address are checked first, then each file is read
 * and encoded, and only then is the program started, so an unreadable file means that nothing is
 * sent. Success means that the program ended with exit code 0. Since the message is held whole and
 * base64 adds about a third, memory use grows with the attachments.
 */
#include "FTS_MailProgram.h"

#include "win32_process.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>

namespace {
std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

std::string base64(const std::string &bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  size_t line = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes become four digits, and missing bytes count as zero and show as "=". The single
    // byte "M" (0x4D) gives the indexes 19 and 16, so "TQ==". The cast to unsigned char keeps
    // bytes above 0x7F from being sign-extended.
    unsigned int value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      value |= static_cast<unsigned char>(bytes[i + 2]);
    text += digits[(value >> 18) & 63];
    text += digits[(value >> 12) & 63];
    text += i + 1 < bytes.size() ? digits[(value >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? digits[value & 63] : '=';
    line += 4;
    // MIME allows 76 characters to a line, which is 57 input bytes. Input of exactly 57 bytes gets
    // its line break here and no second one after the loop.
    if (line == 76) {
      text += "\r\n";
      line = 0;
    }
  }
  if (line != 0)
    text += "\r\n";
  return text;
}

// Quotes and backslashes are refused because fileNameParameter puts the text between quotes
// unescaped. Refusing control characters keeps a line break in a name or subject from starting a
// new header.
bool plainHeaderText(const std::string &text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
      return false;
  return true;
}

// A header value as plain text, or encoded when it holds anything else.
std::string headerWord(const std::string &text) {
  if (plainHeaderText(text))
    return text;
  std::string encoded = base64(text);
  // base64 breaks its output into lines, and a line break inside the encoded word would cut the
  // header short.
  std::string flat;
  for (char c : encoded)
    if (c != '\r' && c != '\n')
      flat += c;
  return "=?utf-8?b?" + flat + "?=";
}

// The file name parameter: quoted when plain, else in the encoded form that keeps every
// character of the name.
std::string fileNameParameter(const std::string &name) {
  if (plainHeaderText(name))
    return "filename=\"" + name + "\"";
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  // Works on the UTF-8 bytes, so "é" becomes "%C3%A9" and a space "%20".
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
      encoded += static_cast<char>(c);
    else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "filename*=utf-8''" + encoded;
}

std::string dateNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // Mail dates need English names whatever the locale, so they come from these tables.
  static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

bool readFile(const std::string &path, std::string &bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info {};
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[65536];
  // Starts at 0 so that an empty regular file succeeds. A read error leaves -1 and the result is
  // false, though bytes may already hold part of the file.
  ssize_t got = 0;
  while (regular && (got = read(fd, buffer, sizeof(buffer))) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return regular && got == 0;
}
} // namespace

bool FTS_MailProgram::available() const {
  std::string path = utf8(m_program);
  struct stat info {};
  // Only an absolute path counts, so neither the working directory nor PATH decides which program
  // runs.
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Requires exactly one "@" with text on both sides. A leading "-" is refused because the address
// becomes a program argument and could be taken for an option. Refusing spaces and control
// characters also keeps it to one line in the "To" header. Bytes from 0x80 up are allowed.
bool FTS_MailProgram::isPlainAddress(const LUM_CString &address) {
  std::string text = utf8(address);
  size_t at = text.find('@');
  if (text.empty() || text[0] == '-' || at == std::string::npos || at == 0 || at + 1 == text.size() ||
      text.find('@', at + 1) != std::string::npos)
    return false;
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7F)
      return false;
  return true;
}

bool FTS_MailProgram::compose(const std::string &recipient, const std::string &subject,
                              const std::vector<std::string> &files, std::string &message) {
  std::random_device random;
  char boundary[64];
  // The boundary contains "_", which is not a base64 digit, so no line of an encoded attachment
  // can match it.
  std::snprintf(boundary, sizeof(boundary), "=_marvane_%08x%08x", random(), random());
  message = "To: " + recipient + "\r\n";
  message += "Subject: " + headerWord(subject) + "\r\n";
  message += "Date: " + dateNow() + "\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += std::string("Content-Type: multipart/mixed; boundary=\"") + boundary + "\"\r\n\r\n";
  for (const std::string &path : files) {
    std::string bytes;
    if (!readFile(path, bytes))
      return false;
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    message += std::string("--") + boundary + "\r\n";
    message += "Content-Type: application/octet-stream\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    message += "Content-Disposition: attachment; " + fileNameParameter(name) + "\r\n\r\n";
    message += base64(bytes);
  }
  message += std::string("--") + boundary + "--\r\n";
  return true;
}

bool FTS_MailProgram::send(const LUM_CString &recipient, const LUM_CString &subject,
                           const std::vector<LUM_CString> &files) const {
  if (!available() || !isPlainAddress(recipient))
    return false;
  std::vector<std::string> paths;
  for (const LUM_CString &file : files)
    paths.push_back(utf8(file));
  std::string message;
  if (!compose(utf8(recipient), utf8(subject), paths, message))
    return false;
  // A socket pair rather than a pipe: the wait writes with send(), which never raises SIGPIPE
  // when the program ends without reading everything.
  int input[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
    return false;
  win32::SpawnOptions options;
  options.inputFd = input[0];
  pid_t pid = 0;
  // The arguments are passed as a list, so the address stays one argument whatever characters it
  // holds.
  DWORD started = win32::spawnProcess({utf8(m_program), "-i", utf8(recipient)}, options, pid);
  // The program has its own copy of this end. Keeping ours open would hide its exit from the
  // writing side, as the socket would still have a reader.
  close(input[0]);
  if (started != 0) {
    close(input[1]);
    return false;
  }
  int exitCode = -1;
  // There is no time limit, so the calling thread is held until the program ends.
  win32::WaitOutcome outcome = win32::waitForProcess(pid, INFINITE, -1, nullptr, input[1], message, &exitCode);
  close(input[1]);
  return outcome == win32::WaitOutcome::Ended && exitCode == 0;
}
