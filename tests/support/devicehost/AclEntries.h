// Access lists as the device host's commands write and answer them: "-" (empty) or
// comma-separated "u<handle>" / "g<group>" entries, answered as " u<handle>" / " g<group>" each.
#pragma once

#include "ServiceLibrary.h"

#include "LUM_MMS_TACLEntry.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace devicehost {

inline std::vector<LUM_MMS_TACLEntry> aclEntries(const std::string &list) {
  std::vector<LUM_MMS_TACLEntry> entries;
  std::istringstream items(list == "-" ? std::string() : list);
  std::string item;
  while (std::getline(items, item, ',')) {
    LUM_MMS_TACLEntry entry{};
    if (!item.empty() && item[0] == 'g') {
      entry.bIsGroup = 1;
      std::u16string name = com::widen(item.substr(1)).substr(0, LUM_MMS_ACL_GROUP_NAME_MAX);
      std::copy(name.begin(), name.end(), entry.szGroupName);
    } else if (!item.empty()) {
      entry.hUID = unsigned(std::strtoul(item.c_str() + 1, nullptr, 10));
    }
    entries.push_back(entry);
  }
  return entries;
}

inline std::string aclText(int count, const LUM_MMS_TACLEntry *records) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += records[i].bIsGroup ? " g" + utf8(records[i].szGroupName) : " u" + std::to_string(records[i].hUID);
  return text;
}

} // namespace devicehost
