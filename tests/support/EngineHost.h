// The desktop client as a test device: the engine host program (tests/support/enginehost)
// started from an install folder of its own, with the service libraries registered into its
// own home, its windows' calls, boxes and engine traces on its output. The including test
// defines ENGINE_HOST_PROGRAM and ENGINE_HOST_LIBRARY_DIR.
#pragma once

#include "DeviceHost.h"

#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct EngineHostOptions {
  std::string answers;  // "CfrmFirstTime=2;box=7": what dialogs and boxes answer at start-up
  std::string ini;      // marvane.ini beside the program
  bool withProvider = false;
  std::string netns;
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  std::string sharedHome;
  std::string provider;
};

inline DeviceHost::Options engineHostOptions(const EngineHostOptions &engine) {
  DeviceHost::Options options;
  // MARVANE_ENGINE_HOST_PROGRAM names another build of the host (the sanitizer's).
  const char *other = std::getenv("MARVANE_ENGINE_HOST_PROGRAM");
  options.program = other != nullptr && *other != 0 ? other : ENGINE_HOST_PROGRAM;
  options.programName = "marvane_engine_host";
  options.linkLibrariesOf = ENGINE_HOST_LIBRARY_DIR;
  options.netns = engine.netns;
  options.withProvider = engine.withProvider;
  options.provider = engine.provider;
  options.providerName = "NEB_SEC_Rel.so";
  options.arguments = engine.arguments;
  options.sharedHome = engine.sharedHome;
  // Each device is a session of its own: its home holds it.
  options.environment = {"MARVANE_WINDOW_SESSION=on", "MARVANE_ENGINE_SERVICES=1", "MARVANE_ENGINE_TRACE=8080",
                         "MARVANE_ENGINE_ANSWERS=" + engine.answers};
  // Never the machine's own system bus (logind's shutdown inhibitor): a test that wants one
  // names its private bus in `environment`, which comes later and wins.
  options.environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus");
  options.environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus");
  options.environment.insert(options.environment.end(), engine.environment.begin(), engine.environment.end());
  if (!engine.ini.empty())
    options.installFiles.push_back({"marvane.ini", engine.ini});
  return options;
}

// A trace line's text without its time and thread: "trace 17:35:41.094 text (th=0x48bd)".
inline std::string traceText(const std::string &line) {
  if (line.rfind("trace ", 0) != 0)
    return std::string();
  size_t start = line.find(' ', 6);
  size_t end = line.rfind(" (th=");
  if (start == std::string::npos || end == std::string::npos || end <= start)
    return std::string();
  return line.substr(start + 1, end - start - 1);
}

// The id under which `host` lists the online user `name` (empty when it did not come).
inline std::string idOf(DeviceHost &host, const std::string &name) {
  std::string id;
  host.waitFor(
      [&](const std::string &line) {
        const std::string tail = " status=3 name=" + name;
        if (line.rfind("gui CfrmMain row id=", 0) != 0 || line.size() < tail.size() ||
            line.compare(line.size() - tail.size(), std::string::npos, tail) != 0)
          return false;
        id = DeviceHost::field(line, "id");
        return true;
      },
      std::chrono::seconds(60));
  return id;
}

// The line that answers "ui window <caption>": "window <handle> <place>" or "window none"; empty
// when none came. The whole answer is awaited, so that its closing "window done" is not taken
// for the answer to the next question.
inline std::string windowAnswer(DeviceHost &host, const std::string &caption) {
  for (const std::string &line : host.answerLines("ui window " + caption, "window done"))
    if (line.rfind("window ", 0) == 0)
      return line;
  return std::string();
}

// The handle of the engine host's visible window with that caption, once it is there; empty when
// it never came.
inline std::string engineWindow(DeviceHost &host, const std::string &caption) {
  std::string handle;
  host.until([&] {
    const std::string line = windowAnswer(host, caption);
    if (line.empty() || line == "window none") return false;
    std::istringstream(line.substr(7)) >> handle;
    return true;
  });
  return handle;
}

// The first line of `host` from `from` on that matches, empty when none came in time.
inline std::string lineMatching(DeviceHost &host, const std::string &pattern, size_t from = 0) {
  std::regex expression(pattern);
  std::string found;
  host.waitFor(
      [&](const std::string &line) {
        if (!std::regex_match(line, expression))
          return false;
        found = line;
        return true;
      },
      std::chrono::seconds(60), from);
  return found;
}

} // namespace testsupport
