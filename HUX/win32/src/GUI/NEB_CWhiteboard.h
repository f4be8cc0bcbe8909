// The whiteboard tool of the chat windows: one instance that keeps a drawing session per chat
// session and takes the whiteboard service's events.
#pragma once

#include "GSI_Records.h"

class NEB_CWhiteboard {
public:
  static NEB_CWhiteboard *getInstance();
  // Hands the event to the session of its chat session; the record stays the caller's.
  void onEvent(const CWBSEventRecord &record);
};
