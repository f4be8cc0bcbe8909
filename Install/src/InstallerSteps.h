// The steps of marvane-install: each step reports its outcome as one line on standard output,
// and the failed ones are counted.
#pragma once

#include <cstdio>
#include <string>

class Steps {
public:
  void report(const std::string &step, bool ok, const std::string &detail = std::string()) {
    std::printf("marvane-install: %s: %s%s%s\n", step.c_str(), ok ? "done" : "FAILED", detail.empty() ? "" : " - ",
                detail.c_str());
    std::fflush(stdout);
    if (!ok) ++m_failed;
  }
  // A step the machine's administrator must complete: said, but not counted as a failure, so
  // that the rest of the installation stands.
  void notDone(const std::string &step, const std::string &detail) {
    std::printf("marvane-install: %s: NOT DONE - %s\n", step.c_str(), detail.c_str());
    std::fflush(stdout);
  }
  void note(const std::string &step, const std::string &detail) {
    std::printf("marvane-install: %s: %s\n", step.c_str(), detail.c_str());
    std::fflush(stdout);
  }
  int exitCode() const { return m_failed == 0 ? 0 : 1; }

private:
  int m_failed = 0;
};
