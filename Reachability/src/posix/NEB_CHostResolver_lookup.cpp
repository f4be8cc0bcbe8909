/*
 * Looks a host name up through the system resolver and gives its first IPv4 address in network
 * byte order; on failure address stays untouched.
 */
#include "NEB_CHostResolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool NEB_CHostResolver::resolve(const LUM_CString &name, unsigned long &address) const {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  // One socket type keeps the resolver from listing an address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(name.mb_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return false;
  address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}
