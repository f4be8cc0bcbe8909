// The handheld client as a test device: marvane_ce_host (tests/support/cehost) started from an
// install folder of its own beside the handheld services, offscreen, in a window session of its
// own. Its commands and lines are described in the host's first comment. The including test
// defines CE_HOST_PROGRAM and SERVICE_LIBRARY_DIR (the folder of the handheld services).
#pragma once

#include "DeviceHost.h"

#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct CeHostOptions {
  std::string netns;
  std::vector<std::string> environment;
  // With a name: the security provider installed and a local certificate of that user name made
  // at start-up (the including test defines CE_HOST_PROVIDER).
  std::string certificate;
};

inline DeviceHost::Options ceHostOptions(const CeHostOptions &ce) {
  DeviceHost::Options options;
  options.netns = ce.netns;
  options.program = CE_HOST_PROGRAM;
  options.programName = "marvane_ce_host";
  options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
  options.environment = {"QT_QPA_PLATFORM=offscreen", "MARVANE_WINDOW_SESSION=off"};
  options.environment.insert(options.environment.end(), ce.environment.begin(), ce.environment.end());
#ifdef CE_HOST_PROVIDER
  if (!ce.certificate.empty()) {
    options.withProvider = true;
    options.provider = CE_HOST_PROVIDER;
    options.providerName = "NEB_SEC_RelCE.so";
    options.environment.push_back("CE_HOST_CERTIFICATE=" + ce.certificate);
  }
#endif
  return options;
}

// The lines of "ui window <title>": the window's line, then one per control ("window done"
// not included); empty when none came.
inline std::vector<std::string> windowLines(DeviceHost &host, const std::string &title) {
  const size_t from = host.lineCount();
  host.send("ui window " + title);
  std::vector<std::string> out;
  if (!host.waitFor([](const std::string &line) { return line == "window done"; }, DeviceHost::WAIT_LIMIT, from))
    return out;
  const std::vector<std::string> all = host.lines();
  for (size_t i = from; i < all.size() && all[i] != "window done"; ++i)
    if (all[i].rfind("window ", 0) == 0 || all[i].rfind("control ", 0) == 0)
      out.push_back(all[i]);
  return out;
}

// The handle of the window of that title once it is up; empty when it did not come.
inline std::string windowHandle(DeviceHost &host, const std::string &title) {
  std::string handle;
  host.until([&] {
    const std::vector<std::string> lines = windowLines(host, title);
    if (!lines.empty() && lines.front() != "window none") handle = DeviceHost::split(lines.front(), ' ').at(1);
    return !handle.empty();
  });
  return handle;
}

} // namespace testsupport
