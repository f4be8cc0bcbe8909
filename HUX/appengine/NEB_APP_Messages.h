// The messages tools exchange through service 18 between two clients: a tool message (type 0)
// and the message attached to a file offer (type 1). Each carries the target tool's name, the
// source tool's name and at most 10000 bytes of data.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CString.h"

#include <vector>

enum NEB_EToolMessageType { NEB_EToolMessageType_MESSAGE = 0, NEB_EToolMessageType_OFFER = 1 };

inline constexpr unsigned int NEB_TOOL_DATA_MAX = 10000;

struct NEB_TToolMessage {
  LUM_CString target, source;
  std::vector<unsigned char> data;
};

// Appends the message in push order: the data as a raw block (none for an empty offer), the
// source name, the target name and the bare type byte.
void NEB_APP_buildToolMessage(LUM_CMessage &message, NEB_EToolMessageType type, const LUM_CString &source,
                              const LUM_CString &target, const unsigned char *data, unsigned int size);

// The outcome of reading a peer's tool message; the text is the trace the reader gives.
enum NEB_EToolRead {
  NEB_EToolRead_OK = 0,
  NEB_EToolRead_NO_TYPE,     // nothing left for the type byte
  NEB_EToolRead_WRONG_TYPE,  // "Unexpected SDK msg type: "
  NEB_EToolRead_MALFORMED,   // "SDK message error: "
  NEB_EToolRead_TOO_LARGE    // "Msg too large, size = "
};

// Pops the type byte and, when it is the expected one, the names and the data. `detail` is the
// type met, the message's error code or the data size, for the trace.
NEB_EToolRead NEB_APP_readToolMessage(LUM_CMessage &message, NEB_EToolMessageType expected, NEB_TToolMessage &read,
                                      int &detail);
