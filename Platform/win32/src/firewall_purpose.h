// What the system opens in the machine's firewall, named as "purposes": the text that names a
// rule set of ours in every backend and in the record of what is open.
//   program <absolute path>            the product's session and discovery port for a program
//   port <number> <tcp|udp>            one port
//   inbound broadcast and multicast    broadcast and multicast datagrams to the discovery port
// A purpose read back from a file is taken only in exactly the form these functions write.
#pragma once

#include <string>

namespace win32::firewallpurpose {

const int kProductPort = 7550;

std::string application(const std::string &path); // empty when the path cannot be named in a rule
std::string port(long number, int protocol);
std::string broadcast();

// Whether the text is a purpose exactly as written above (no other spelling of a number, no
// other protocol, no extra blank).
bool canonical(const std::string &purpose);
// The port and protocol name ("tcp", "udp") of a canonical port purpose; false for the others.
bool portOf(const std::string &purpose, long &number, std::string &protocol);
// What has to pass for the purpose, as an administrator writes it ("TCP and UDP port 7550").
std::string traffic(const std::string &purpose);

} // namespace win32::firewallpurpose
