// Where a print job stands on the print server, reduced to what the printing side reports.
#pragma once

enum class PSS_ECupsJobState {
  Pending,    // queued or held
  Processing, // being printed
  Completed,
  Failed,     // aborted, cancelled or stopped
  Unknown,    // no such job, or the server could not be asked
};
