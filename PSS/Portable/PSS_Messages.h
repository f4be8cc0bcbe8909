// The printer sharing service's peer messages: writers, and readers that take whatever a peer
// sends and answer an error code instead of reading past the body. A message ends with its int
// type (pushed last, popped first); the receiver pops in the reverse of the push order.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CString.h"

#include <vector>

enum PSS_EMsgType {
  PSS_EMsgType_REQUEST = 0,
  PSS_EMsgType_REPLY = 1,
  PSS_EMsgType_ACL_REFUSED = 2,
  PSS_EMsgType_FILE_NOT_SENT = 3,
  PSS_EMsgType_FILE_TRANSFERRED = 4,
  PSS_EMsgType_PRINTING = 5,
  PSS_EMsgType_PRINT_COMPLETE = 6,
  PSS_EMsgType_PRINT_FAIL = 7,
  PSS_EMsgType_PEER_FILE_ERROR = 8,
  PSS_EMsgType_CANCEL = 9,
  PSS_EMsgType_JOB_DONE = 10,
  PSS_EMsgType_NEXT_FILE = 11
};

// A message that does not hold what its type promises.
inline constexpr int PSS_ERR_MALFORMED = 1;
// A request naming more files than a printing side takes at once.
inline constexpr int PSS_MAX_REQUEST_FILES = 100;

// A REQUEST as it travels: the requester's id, its time-out and the plain file names.
struct PSS_TRequest {
  unsigned int transaction = 0;
  int timeout = 0;
  std::vector<LUM_CString> names;
};

// A REPLY: the user's answer, the requester's id and the printing side's own id of the job.
struct PSS_TReply {
  int reply = 0;
  unsigned int requesterTransaction = 0;
  unsigned int printerTransaction = 0;
};

LUM_CMessage PSS_writeRequest(const PSS_TRequest &request);
LUM_CMessage PSS_writeReply(const PSS_TReply &reply);
LUM_CMessage PSS_writeFileNotSent(const LUM_CString &name, int index, unsigned int printerTransaction);
// FILE_TRANSFERRED, PRINTING, PRINT_COMPLETE or PRINT_FAIL: a value the requester does not
// read (the file's index) and the requester's id.
LUM_CMessage PSS_writeFileStatus(int type, int index, unsigned int requesterTransaction);
// ACL_REFUSED, PEER_FILE_ERROR, CANCEL, JOB_DONE or NEXT_FILE: one id.
LUM_CMessage PSS_writeId(int type, unsigned int transaction);

int PSS_readType(LUM_CMessage &message, int &type);
// The readers below take the message after its type. A request's count is at least 1, at
// most PSS_MAX_REQUEST_FILES and never more than the body can hold.
int PSS_readRequest(LUM_CMessage &message, PSS_TRequest &request);
int PSS_readReply(LUM_CMessage &message, PSS_TReply &reply);
int PSS_readFileNotSent(LUM_CMessage &message, LUM_CString &name, int &index, unsigned int &printerTransaction);
int PSS_readFileStatus(LUM_CMessage &message, int &value, unsigned int &requesterTransaction);
int PSS_readId(LUM_CMessage &message, unsigned int &transaction);
