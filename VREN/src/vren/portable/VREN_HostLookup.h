// Name resolution for peers added by address, over the platform's resolver.
#pragma once

#include <string>

// The first IPv4 address of the name, in dotted form; false when it has none.
bool VREN_lookUpHost(const std::string &name, std::string &dotted);
// Whether the text is exactly an IPv4 address in dotted form.
bool VREN_isDottedIPv4(const std::string &text);
