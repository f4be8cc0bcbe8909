/*
 * Builds the purpose texts and reads them back strictly, keeping no state between calls. A program
 * purpose is checked by building it again from its path and comparing, a port purpose by taking it
 * apart, and the same port parser picks the wording for administrators.
 */
#include "firewall_purpose.h"

#include "win32_firewall.h"

namespace win32::firewallpurpose {

namespace {

const size_t kLongestPurpose = 120;
const char kUnsafe[] = "\"\\\r\n\t";

// A decimal port number as written: digits only, no leading zero, 1 to 65535.
bool portNumber(const std::string &text, long &number) {
  // At most five digits, so std::stol cannot overflow; 70000 passes here and fails the range
  // check.
  if (text.empty() || text.size() > 5 || text[0] == '0' || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  number = std::stol(text);
  return number > 0 && number < 65536;
}

} // namespace

std::string application(const std::string &path) {
  std::string purpose = "program " + path;
  // The limit includes the eight characters of "program ", leaving 112 for the path.
  if (path.empty() || path[0] != '/' || purpose.size() > kLongestPurpose ||
      path.find_first_of(kUnsafe) != std::string::npos)
    return std::string();
  return purpose;
}

std::string port(long number, int protocol) {
  return "port " + std::to_string(number) + (protocol == NET_FW_IP_PROTOCOL_UDP ? " udp" : " tcp");
}

std::string broadcast() { return "inbound broadcast and multicast"; }

bool portOf(const std::string &purpose, long &number, std::string &protocol) {
  if (purpose.rfind("port ", 0) != 0)
    return false;
  // In "port 80  tcp" the second blank stays in the protocol, which is then refused.
  const size_t blank = purpose.find(' ', 5);
  if (blank == std::string::npos)
    return false;
  protocol = purpose.substr(blank + 1);
  return (protocol == "tcp" || protocol == "udp") && portNumber(purpose.substr(5, blank - 5), number);
}

bool canonical(const std::string &purpose) {
  if (purpose == broadcast())
    return true;
  // An unusable path gives an empty text, which never equals the purpose.
  if (purpose.rfind("program ", 0) == 0)
    return application(purpose.substr(8)) == purpose;
  long number = 0;
  std::string protocol;
  return portOf(purpose, number, protocol);
}

std::string traffic(const std::string &purpose) {
  long number = 0;
  std::string protocol;
  if (portOf(purpose, number, protocol))
    return (protocol == "udp" ? "UDP port " : "TCP port ") + std::to_string(number);
  const std::string port = std::to_string(kProductPort);
  if (purpose == broadcast())
    return "broadcast and multicast UDP datagrams to port " + port;
  return "TCP and UDP port " + port;
}

} // namespace win32::firewallpurpose
