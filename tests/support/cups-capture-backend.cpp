// The print backend of the test suite's private print server. A queue whose device is
// "capture:/folder" has each job's bytes written to /folder/<queue>-<job id>-<n>, n counting
// the documents the backend was handed for that job. Each file appears whole (written aside,
// then linked into place), so a test that sees it sees all of it. A queue whose device is
// "failing:/..." reads the job and reports the failure a broken printer would.
//
// The server calls backends as: device-uri job-id user title copies options [file].
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;

bool copyAll(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0)
      return true;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        return false;
      done += put;
    }
  }
}

// Links the finished temporary file under the first free name of the job.
bool publish(const std::string &temporary, const std::string &prefix) {
  for (int n = 1; n < 10000; ++n) {
    std::string name = prefix + "-" + std::to_string(n);
    if (link(temporary.c_str(), name.c_str()) == 0) {
      unlink(temporary.c_str());
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "ERROR: usage: capture job-id user title copies options [file]\n");
    return kBackendFailed;
  }
  const char *uriVariable = std::getenv("DEVICE_URI");
  std::string uri = uriVariable != nullptr ? uriVariable : argv[0];
  std::string::size_type colon = uri.find(':');
  if (colon == std::string::npos) {
    std::fprintf(stderr, "ERROR: bad device %s\n", uri.c_str());
    return kBackendFailed;
  }
  std::string scheme = uri.substr(0, colon);
  std::string folder = uri.substr(colon + 1);

  int input = 0;
  if (argc == 7 && (input = open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
    std::fprintf(stderr, "ERROR: cannot open %s: %s\n", argv[6], std::strerror(errno));
    return kBackendFailed;
  }
  if (scheme == "failing") {
    int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    copyAll(input, sink);
    std::fprintf(stderr, "ERROR: the printer failed\n");
    return kBackendFailed;
  }

  const char *queue = std::getenv("PRINTER");
  std::string prefix = folder + "/" + (queue != nullptr ? queue : "unknown") + "-" + argv[1];
  std::string temporary = folder + "/.incoming-XXXXXX";
  int output = mkstemp(temporary.data());
  if (output < 0) {
    std::fprintf(stderr, "ERROR: cannot write into %s: %s\n", folder.c_str(), std::strerror(errno));
    return kBackendFailed;
  }
  bool ok = copyAll(input, output) && fsync(output) == 0;
  ok = close(output) == 0 && ok;
  if (!ok || !publish(temporary, prefix)) {
    unlink(temporary.c_str());
    std::fprintf(stderr, "ERROR: cannot keep the job: %s\n", std::strerror(errno));
    return kBackendFailed;
  }
  return kBackendOk;
}
