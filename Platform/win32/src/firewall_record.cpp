#include "firewall_record.h"

#include "file_write.h"
#include "win32_svc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace win32::firewallrecord {

namespace {

thread_local std::string t_problem;

std::string file() { return machineStateFolder() + "/nftables-open.txt"; }

// The record's new text is written here first, then renamed over the record.
std::string draft() { return file() + ".new"; }

// Writers take turns under this file's lock: one only root may open (the folder and the record
// are open to every account, and any of them could hold a lock of those).
std::string turnFile() { return file() + ".lock"; }

// What the change from before to after leaves undone when it is not made.
std::string undone(const std::vector<std::string> &before, const std::vector<std::string> &after) {
  std::string text;
  const auto missing = [](const std::vector<std::string> &from, const std::vector<std::string> &in) {
    std::string names;
    for (const auto &line : from)
      if (std::find(in.begin(), in.end(), line) == in.end())
        names += (names.empty() ? "" : ", ") + line;
    return names;
  };
  const std::string opening = missing(after, before), closing = missing(before, after);
  if (!opening.empty())
    text += "; not opened: " + opening;
  if (!closing.empty())
    text += "; not closed: " + closing;
  if (!before.empty())
    text += " (what it held before stays as it was)";
  return text;
}

// Notes why the change from before to after could not be written, and what it leaves undone.
bool failed(int error, const std::vector<std::string> &before = {}, const std::vector<std::string> &after = {}) {
  t_problem = "the record of what the system opened, " + file() + ", cannot be written: " + std::strerror(error) +
              undone(before, after);
  return false;
}

std::vector<std::string> parse(const std::string &text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty())
      result.push_back(line);
  return result;
}

// The record's lines; false when it exists but cannot be read.
bool readLines(std::vector<std::string> &result) {
  int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT;
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR))
    if (got > 0)
      text.append(buffer, static_cast<size_t>(got));
  const int error = errno;
  ::close(fd);
  errno = error;
  result = parse(text);
  return got == 0;
}

// Replaces the record whole with the text: a draft in the same folder, flushed to the disk, then
// renamed over it, and the folder flushed, so that the record is at every moment either the old or
// the new. renamed tells whether the rename was made; 0, or the error.
int replace(int folder, const std::string &text, bool &renamed) {
  renamed = false;
  const int fd = ::open(draft().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return errno;
  int error = detail::writeAll(fd, text) && fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && rename(draft().c_str(), file().c_str()) != 0)
    error = errno;
  if (error != 0) {
    unlink(draft().c_str());
    return error;
  }
  renamed = true;
  return fsync(folder) == 0 ? 0 : errno;
}

std::string text(const std::vector<std::string> &entries) {
  std::string out;
  for (const auto &entry : entries)
    out += entry + "\n";
  return out;
}

} // namespace

std::vector<std::string> lines() {
  std::vector<std::string> result;
  readLines(result);
  return result;
}

bool change(const std::function<void(std::vector<std::string> &)> &edit) {
  std::error_code ignored;
  std::filesystem::create_directories(machineStateFolder(), ignored);
  // What the change would have made of the record as it reads now: for the note of a change that
  // cannot take its turn.
  const auto intended = [&edit](std::vector<std::string> &before, std::vector<std::string> &after) {
    readLines(before);
    after = before;
    edit(after);
  };
  std::vector<std::string> now, wanted;
  // Writers take turns (the record itself is replaced, not changed), each waiting a while at most.
  const int turn = openLockFile(turnFile());
  if (turn < 0) {
    const int error = errno;
    intended(now, wanted);
    return failed(error, now, wanted);
  }
  if (!lockWithin(turn, LOCK_EX, kTurnMilliseconds)) {
    const int error = errno;
    ::close(turn);
    intended(now, wanted);
    if (error != EWOULDBLOCK)
      return failed(error, now, wanted);
    t_problem = "the record of what the system opened, " + file() + ", is busy: another process has held its lock " +
                turnFile() + " for more than " + std::to_string(kTurnMilliseconds / 1000) + " s" +
                undone(now, wanted);
    return false;
  }
  const int folder = ::open(machineStateFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    const int error = errno;
    ::close(turn);
    return failed(error);
  }
  std::vector<std::string> before;
  if (!readLines(before)) {
    const int error = errno;
    ::close(folder);
    ::close(turn);
    return failed(error);
  }
  std::vector<std::string> after = before;
  edit(after);
  bool renamed = false;
  const int error = replace(folder, text(after), renamed);
  if (error != 0 && renamed) {
    // The new record may not last a power cut: put the old one back, so that what callers are told
    // (not done) is what the record says.
    bool again = false;
    replace(folder, text(before), again);
  }
  ::close(folder);
  ::close(turn);
  return error == 0 || failed(error, before, after);
}

bool has(const std::string &line) {
  const auto entries = lines();
  return std::find(entries.begin(), entries.end(), line) != entries.end();
}

bool add(const std::string &line, bool *added) {
  bool adding = false;
  const bool done = has(line) || change([&](std::vector<std::string> &entries) {
                      adding = std::find(entries.begin(), entries.end(), line) == entries.end();
                      if (adding)
                        entries.push_back(line);
                    });
  if (added)
    *added = done && adding;
  return done;
}

bool remove(const std::string &line) {
  return !has(line) || change([&](std::vector<std::string> &entries) { std::erase(entries, line); });
}

std::string problem() { return t_problem; }

void forgetProblem() { t_problem.clear(); }

} // namespace win32::firewallrecord
