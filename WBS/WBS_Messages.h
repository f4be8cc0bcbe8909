// The whiteboard relay's peer messages, written and read apart from the service so that every
// reader can be run on hostile bytes in-process. Every message ends with its kind (a bare
// byte) and the protocol number (an int, 1): the writer pushes them last, the reader pops the
// int (whatever its value), then the kind, then the fields in the order the readers below take
// them. A reader returns 0 and fills its record, or an error code; a record is only ever
// filled whole.
//
// A body travels in one frame of the middleware, so the writers' users check sizes with
// WBS_eventBytes and WBS_CSyncBatch before they send.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CString.h"
#include "NEB_WBS_IService.h"

#include <vector>

enum WBS_EMsgType { WBS_EMsgType_EVENT = 0, WBS_EMsgType_SYNC_REQUEST = 1, WBS_EMsgType_SYNC_DATA = 2 };

inline constexpr int WBS_PROTOCOL = 1;

// The largest body a service message can have: a frame carries at most 12000 bytes, of which
// the middleware takes four (source and destination service, router destination, frame kind).
inline constexpr unsigned int WBS_MAX_MESSAGE_BYTES = 12000 - 4;

// A message that is cut, holds a field of the wrong type or a count beyond its bytes, or an
// event type no writer makes.
inline constexpr int WBS_ERR_MALFORMED = 1201;

struct WBS_TEventMsg {
  unsigned char eType = 0;
  LUM_CString cSessionId;
  LUM_CString cAuthorUid;
  LUM_CString cPageId;
  unsigned int uAction = 0;
  std::vector<unsigned char> data;
};

struct WBS_TSyncItem {
  unsigned char eType = 0;
  unsigned int uAction = 0;
  std::vector<unsigned char> data;
};

struct WBS_TSyncData {
  LUM_CString cSessionId;
  LUM_CString cPageId;
  LUM_CString cAuthorUid;
  std::vector<WBS_TSyncItem> items; // in the order they are popped: descending action number
};

LUM_CMessage WBS_writeEvent(const WBS_TEventMsg &event);
LUM_CMessage WBS_writeSyncRequest(const LUM_CString &sessionId);
// The bytes of an EVENT with these ids and that much data.
unsigned int WBS_eventBytes(const LUM_CString &sessionId, const LUM_CString &authorUid, const LUM_CString &pageId,
                            unsigned int dataBytes);

// Pops the protocol number and the kind (any value; the caller ignores kinds it does not know).
int WBS_readKind(LUM_CMessage &message, int &kind);
int WBS_readEvent(LUM_CMessage &message, WBS_TEventMsg &event);
int WBS_readSyncRequest(LUM_CMessage &message, LUM_CString &sessionId);
int WBS_readSyncData(LUM_CMessage &message, WBS_TSyncData &sync);
