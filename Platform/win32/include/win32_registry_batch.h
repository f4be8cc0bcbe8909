// One transaction for a run of writes to the machine's hive (a server's registration).
#pragma once

#include "win32_types.h"

#include <memory>

namespace win32reg {
class Hive;
}

namespace win32 {

// The writes this thread makes to the machine's hive while one lives are one transaction:
// other processes see all of them or none, and the disk is waited for once. Other threads'
// calls on the hive wait meanwhile. Taken inside a RegistryTreeTurn, so that two processes'
// batches follow each other.
class RegistryBatch {
public:
  RegistryBatch();
  ~RegistryBatch(); // commits what commit() did not
  RegistryBatch(const RegistryBatch &) = delete;
  RegistryBatch &operator=(const RegistryBatch &) = delete;

  // Commits the writes: ERROR_SUCCESS, or why they were lost. Later calls do nothing.
  LONG commit();

private:
  std::shared_ptr<win32reg::Hive> m_hive;
};

} // namespace win32
