// The engine host's pagers as "ui pagers" prints them: each pager as its lines joined by '\n',
// the first "pager <kind> <key> docked=.. ... state=<state> awaiting=<0|1> ...", then its
// caption, message, detail, buttons and rows (tests/support/enginehost).
#pragma once

#include "DeviceHost.h"

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The pagers of the kind the host shows now, oldest first.
inline std::vector<std::string> pagerBlocks(DeviceHost &host, int kind) {
  std::vector<std::string> pagers;
  const size_t from = host.lineCount();
  host.command("ui pagers", "pagers shown");
  const std::vector<std::string> lines = host.lines();
  bool inside = false;
  for (size_t at = from; at < lines.size(); ++at) {
    const std::string &line = lines[at];
    if (line.rfind("pager " + std::to_string(kind) + " ", 0) == 0) {
      pagers.push_back(line);
      inside = true;
    } else if (line == "pager end") {
      inside = false;
    } else if (inside && line.rfind("pager ", 0) == 0) {
      pagers.back() += "\n" + line;
    }
  }
  return pagers;
}

// The key of a pager's first line.
inline std::string pagerKeyOf(const std::string &pager) {
  std::istringstream in(pager);
  std::string word, kind, key;
  in >> word >> kind >> key;
  return key;
}

inline bool pagerHolds(const std::string &pager, const std::string &part) {
  return pager.find(part) != std::string::npos;
}

// The newest pager of the kind for which `ready` holds, once there is one; empty when none came
// within the limit.
inline std::string waitForPager(DeviceHost &host, int kind, const std::function<bool(const std::string &)> &ready,
                                std::chrono::seconds limit = std::chrono::seconds(60)) {
  std::string found;
  host.until(
      [&] {
        found.clear();
        for (const std::string &pager : pagerBlocks(host, kind))
          if (ready(pager))
            found = pager;
        return !found.empty();
      },
      limit);
  return found;
}

// The pager of the kind and key once `ready` holds for it; its last lines otherwise.
inline std::string waitForPagerOf(DeviceHost &host, int kind, const std::string &key,
                                  const std::function<bool(const std::string &)> &ready,
                                  std::chrono::seconds limit = std::chrono::seconds(60)) {
  std::string last;
  host.until(
      [&] {
        last.clear();
        for (const std::string &pager : pagerBlocks(host, kind))
          if (pagerKeyOf(pager) == key)
            last = pager;
        return !last.empty() && ready(last);
      },
      limit);
  return last;
}

} // namespace testsupport
