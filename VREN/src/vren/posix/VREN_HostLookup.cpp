/*
 * Wraps the socket library's IPv4 calls: a lookup takes the first address found, and the dotted
 * check parses without resolving.
 */
#include "VREN_HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool VREN_lookUpHost(const std::string &name, std::string &dotted) {
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return false;
  char text[INET_ADDRSTRLEN] = {};
  const struct sockaddr_in *first = reinterpret_cast<const struct sockaddr_in *>(found->ai_addr);
  bool ok = inet_ntop(AF_INET, &first->sin_addr, text, sizeof(text)) != nullptr;
  // first points into this list, so the address is turned into text before the list is freed.
  freeaddrinfo(found);
  if (ok)
    dotted = text;
  return ok;
}

bool VREN_isDottedIPv4(const std::string &text) {
  struct in_addr address = {};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}
