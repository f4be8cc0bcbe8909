/*
 * Maps purposes to ufw rules and asks, adds or deletes them by running the ufw command. needs()
 * turns a purpose into the rule's subject, which has(), add() and take() then receive. Each of
 * these three checks it with names() before ufw is run, so other text does not reach the command
 * line. Results come from exit codes and, for has(), from the status text.
 */
#include "firewall_ufw.h"

#include "firewall_purpose.h"
#include "win32_process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace win32 {

namespace {

const char kProfile[] = "Marvane";

std::string program() {
  const char *configured = getenv("MARVANE_UFW");
  return configured && *configured == '/' ? configured : "/usr/sbin/ufw";
}

int ufw(const std::vector<std::string> &args, std::string *output = nullptr) {
  // The -1 for a program that cannot be executed differs from exit code 0, so status() turns empty
  // and add() and take() report failure.
  if (access(program().c_str(), X_OK) != 0)
    return -1;
  std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=C", "LANGUAGE=", program()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string ignored;
  return runProgram(argv, 60000, std::string(), output ? output : &ignored);
}

} // namespace

std::string UfwFirewall::status() {
  std::string output;
  return ufw({"status"}, &output) == 0 ? output : std::string();
}

// Active as ufw itself judges it, without its slow start: enabled in its settings and its chains
// in the kernel.
bool UfwFirewall::running() {
  std::ifstream settings("/etc/ufw/ufw.conf");
  bool enabled = false;
  for (std::string line; std::getline(settings, line);)
    enabled = enabled || line == "ENABLED=yes";
  if (!enabled || access(program().c_str(), X_OK) != 0)
    return false;
  std::string ignored;
  return runProgram({"/usr/sbin/iptables", "-n", "-L", "ufw-user-input"}, 10000, std::string(), &ignored) == 0;
}

std::vector<std::string> UfwFirewall::needs(const std::string &purpose) {
  long number = 0;
  std::string protocol;
  if (firewallpurpose::portOf(purpose, number, protocol))
    return {std::to_string(number) + "/" + protocol};
  if (!firewallpurpose::canonical(purpose))
    return {};
  return {kProfile};
}

bool UfwFirewall::names(const std::string &what) const {
  // "7550/x" is rebuilt as "port 7550 x" and given to the parser needs() uses, so both follow one
  // definition of a port purpose.
  const size_t slash = what.find('/');
  long number = 0;
  std::string protocol;
  return what == kProfile ||
         (slash != std::string::npos &&
          firewallpurpose::portOf("port " + what.substr(0, slash) + " " + what.substr(slash + 1), number, protocol));
}

// A rule "<what> ALLOW Anywhere" in the status (for IPv4; IPv6 follows it).
bool UfwFirewall::has(const std::string &what) {
  if (!names(what))
    return false;
  std::istringstream lines(status());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string to, action, from;
    // An IPv6 line such as "7550/tcp (v6) ALLOW Anywhere (v6)" has "(v6)" as its second word and
    // so does not match.
    if (words >> to >> action >> from && to == what && action == "ALLOW" && from == "Anywhere")
      return true;
  }
  return false;
}

bool UfwFirewall::add(const std::string &what) { return names(what) && ufw({"allow", what}) == 0; }

bool UfwFirewall::take(const std::string &what) {
  return names(what) && ufw({"--force", "delete", "allow", what}) == 0;
}

} // namespace win32
