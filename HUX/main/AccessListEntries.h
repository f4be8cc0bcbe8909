// What the access-list windows share when they store a list they could not show whole: the
// entries kept aside (users the engine cannot name now) go back where they were.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// `shown` holds the list's entries in list order. Each stored entry marked hidden that is not
// there goes back right after the nearest entry that preceded it in `stored` and is still there
// (at the front when none is). `same` tells whether two entries name the same user or group.
template <typename Entry, typename Same>
void putBackHiddenEntries(std::vector<Entry> &shown, const std::vector<Entry> &stored, const std::vector<bool> &hidden,
                          Same same) {
  auto find = [&shown, &same](const Entry &entry) {
    return std::find_if(shown.begin(), shown.end(), [&entry, &same](const Entry &e) { return same(e, entry); });
  };
  for (size_t i = 0; i < stored.size() && i < hidden.size(); ++i) {
    if (!hidden[i] || find(stored[i]) != shown.end())
      continue;
    size_t at = 0;
    for (size_t before = i; before > 0; --before) {
      auto anchor = find(stored[before - 1]);
      if (anchor != shown.end()) {
        at = size_t(anchor - shown.begin()) + 1;
        break;
      }
    }
    shown.insert(shown.begin() + std::ptrdiff_t(at), stored[i]);
  }
}
