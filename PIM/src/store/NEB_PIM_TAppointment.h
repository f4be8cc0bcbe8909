// One appointment of the calendar store as the calendar objects see it: texts in UTF-8, times as
// UTC instants (100 ns units since 1601, as LUM_CTime holds them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NEB_PIM_TRecipient {
  std::string name;
  std::string address;
};

// Busy status values of the appointment: 0 free, 1 tentative, 2 busy, 3 out of office.
enum NEB_PIM_EBusyStatus {
  NEB_PIM_EBusyStatus_FREE = 0,
  NEB_PIM_EBusyStatus_TENTATIVE = 1,
  NEB_PIM_EBusyStatus_BUSY = 2,
  NEB_PIM_EBusyStatus_OUT_OF_OFFICE = 3
};

struct NEB_PIM_TAppointment {
  int32_t objectId = 0;
  std::string subject;
  std::string location;
  std::string body;
  // An all-day appointment starts at a local midnight and ends at the local midnight after its
  // last day (the end is exclusive).
  bool allDay = false;
  uint64_t start = 0;
  uint64_t end = 0;
  bool reminderSet = false;
  long reminderMinutes = 0;
  int busyStatus = NEB_PIM_EBusyStatus_BUSY;
  std::vector<NEB_PIM_TRecipient> recipients;
  // An occurrence of a recurring event other than its first: the series keeps its own times
  // unless they are changed.
  bool occurrence = false;
  uint64_t readStart = 0;
  uint64_t readEnd = 0;
};
