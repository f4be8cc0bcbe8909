// One calendar of the calendar pane's running free/busy query: whose it is and whether its
// answer came. The local calendar's entry has the local user's handle.
#pragma once

struct CCECalendarQueryEntry {
  unsigned int hUser = 0;
  bool bReplied = false;
};
