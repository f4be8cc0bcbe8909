#pragma once

// Outcomes of the calendar store's operations.
enum NEB_PIM_EStoreResult {
  NEB_PIM_EStoreResult_SUCCESS = 0,
  NEB_PIM_EStoreResult_NOT_FOUND = 1,
  NEB_PIM_EStoreResult_ERROR = 2
};
