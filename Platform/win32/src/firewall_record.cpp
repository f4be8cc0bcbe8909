#include "firewall_record.h"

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

bool failed() {
  t_problem = "the record of what the system opened, " + file() + ", cannot be written: " + std::strerror(errno);
  return false;
}

// The lines of the record open at fd, its lock held.
std::vector<std::string> readLines(int fd) {
  std::string text;
  char buffer[1024];
  for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty())
      result.push_back(line);
  return result;
}

} // namespace

std::vector<std::string> lines() {
  int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  flock(fd, LOCK_SH);
  std::vector<std::string> result = readLines(fd);
  ::close(fd);
  return result;
}

bool change(const std::function<void(std::vector<std::string> &)> &edit) {
  std::error_code ignored;
  std::filesystem::create_directories(machineStateFolder(), ignored);
  int fd = ::open(file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return failed();
  flock(fd, LOCK_EX);
  std::vector<std::string> entries = readLines(fd);
  edit(entries);
  std::string out;
  for (const auto &entry : entries)
    out += entry + "\n";
  const bool written = ftruncate(fd, 0) == 0 && pwrite(fd, out.data(), out.size(), 0) == ssize_t(out.size()) &&
                       fsync(fd) == 0;
  if (!written)
    failed();
  ::close(fd);
  return written;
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
