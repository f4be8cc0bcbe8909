/*
 * Keeps two kinds of lines in the record: "<name> open <purpose>" for an open purpose and "<name>
 * added <item>" for an item put there for one. open() records and adds the missing items one by
 * one and writes the open line last. close() removes the open line first, then takes back the
 * added items that no purpose still open needs.
 */
#include "firewall_frontend.h"

#include "firewall_purpose.h"
#include "firewall_record.h"

#include <algorithm>

namespace win32 {

std::string FirewallFrontend::openLine(const std::string &purpose) const {
  return std::string(name()) + " open " + purpose;
}

std::string FirewallFrontend::addedLine(const std::string &what) const {
  return std::string(name()) + " added " + what;
}

bool FirewallFrontend::present(const std::string &purpose) {
  const std::vector<std::string> wanted = needs(purpose);
  // all_of is true for an empty list, so without the first test a purpose that cannot be named
  // would count as open.
  return !wanted.empty() &&
         std::all_of(wanted.begin(), wanted.end(), [this](const std::string &what) { return has(what); });
}

HRESULT FirewallFrontend::open(const std::string &purpose) {
  if (!firewallpurpose::canonical(purpose))
    return E_INVALIDARG;
  const std::vector<std::string> wanted = needs(purpose);
  if (wanted.empty())
    return E_FAIL;
  for (const std::string &what : wanted) {
    if (has(what))
      continue;
    // Recorded first: a kill before the addition leaves a line that closing passes over. A
    // line that was there already is another purpose's, and stays when this addition fails.
    bool recorded = false;
    if (!firewallrecord::add(addedLine(what), &recorded))
      return E_FAIL;
    if (!add(what)) {
      if (recorded)
        firewallrecord::remove(addedLine(what));
      return E_FAIL;
    }
  }
  return firewallrecord::add(openLine(purpose)) ? S_OK : E_FAIL;
}

HRESULT FirewallFrontend::close(const std::string &purpose) {
  // This line must be gone before the record is read below, or the purpose being closed would keep
  // its own items needed.
  if (!firewallrecord::remove(openLine(purpose)))
    return E_FAIL;
  const std::string openPrefix = std::string(name()) + " open ", addedPrefix = std::string(name()) + " added ";
  std::vector<std::string> stillNeeded, added;
  for (const std::string &line : firewallrecord::lines()) {
    // What the other open purposes need is worked out afresh, so two purposes that share an item
    // keep it until the second is closed.
    if (line.rfind(openPrefix, 0) == 0) {
      for (const std::string &what : needs(line.substr(openPrefix.size())))
        stillNeeded.push_back(what);
    } else if (line.rfind(addedPrefix, 0) == 0) {
      added.push_back(line.substr(addedPrefix.size()));
    }
  }
  HRESULT result = S_OK;
  for (const std::string &what : added) {
    if (!names(what) || std::find(stillNeeded.begin(), stillNeeded.end(), what) != stillNeeded.end())
      continue;
    // An item that cannot be taken back keeps its added line, so a later close() tries it again,
    // and the remaining items are still handled. One that is already gone just loses its line.
    if (has(what) && !take(what)) {
      result = E_FAIL;
      continue;
    }
    firewallrecord::remove(addedLine(what));
  }
  return result;
}

bool FirewallFrontend::recorded() {
  const std::string prefix = std::string(name()) + " ";
  const auto lines = firewallrecord::lines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
}

} // namespace win32
