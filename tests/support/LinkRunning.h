// Whether a network link of the calling thread's namespace is up with its carrier, as the
// kernel flags it (IFF_RUNNING). The kernel sets that flag a moment after the link or its peer
// changed, later on a busy machine, so namespace tests wait for it before they use the link.
#pragma once

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace testsupport {

inline bool linkIsRunning(const std::string &link) {
  int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0)
    return false;
  ifreq request{};
  std::strncpy(request.ifr_name, link.c_str(), IFNAMSIZ - 1);
  bool running = ioctl(probe, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP) != 0 &&
                 (request.ifr_flags & IFF_RUNNING) != 0;
  close(probe);
  return running;
}

} // namespace testsupport
