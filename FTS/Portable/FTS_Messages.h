// The file transfer service's peer messages and transfer headers: writers, and readers that
// take whatever a peer sends and answer an error code instead of reading past the body.
// A message ends with its int type (pushed last, popped first).
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CString.h"

#include <vector>

enum FTS_EMsgType {
  FTS_EMsgType_LIST_REQUEST = 0,
  FTS_EMsgType_GET_FILES = 1,
  FTS_EMsgType_LIST_REPLY = 2,
  FTS_EMsgType_SHARE_ERROR = 3,
  FTS_EMsgType_PUT_REFUSED = 6,
  FTS_EMsgType_LIST_PART = 7
};

// Kinds of the header attached to every offer of this service.
enum FTS_ETransferKind { FTS_ETransferKind_NORMAL = 0, FTS_ETransferKind_PUT = 1 };

// A message or header that does not hold what its type promises.
inline constexpr int FTS_ERR_MALFORMED = 1;

// The ranges of the client's enumerations a listing carries (a file's status, the reply's
// share status); a value outside them makes the message malformed.
inline constexpr int FTS_FILE_STATUS_NEW = 0;
inline constexpr int FTS_FILE_STATUS_NOCHANGE = 2;
inline constexpr int FTS_SHARE_STATUS_FIRST = 0;
inline constexpr int FTS_SHARE_STATUS_LAST = 4;

// One entry of a listing as it travels.
struct FTS_TListEntry {
  LUM_CString name;
  unsigned char isDir = 0;
  int status = 0;
  unsigned char hasSubFolder = 0;
  unsigned long size = 0;
  unsigned int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What precedes the entries of a LIST_REPLY or LIST_PART.
struct FTS_TListHeader {
  int type = FTS_EMsgType_LIST_REPLY;
  int progress = 0; // LIST_PART only
  int count = 0;
  int status = 0;
  unsigned char listed = 0;
  unsigned char foldersOnly = 0;
  LUM_CString shownFolder;
  unsigned char writeable = 0;
};

LUM_CMessage FTS_writeListRequest(bool foldersOnly, const LUM_CString &folder);
LUM_CMessage FTS_writeGetFiles(const std::vector<LUM_CString> &names);
void FTS_pushListEntry(LUM_CMessage &message, const FTS_TListEntry &entry);
// Ends a listing message whose entries are pushed: the header, the progress of a LIST_PART,
// the type.
void FTS_pushListHeader(LUM_CMessage &message, const FTS_TListHeader &header);
LUM_CMessage FTS_writeShareError(int status, const std::vector<LUM_CString> &names, bool normalTransfer);
LUM_CMessage FTS_writePutRefused(unsigned int handle);
LUM_CMessage FTS_writeTransferHeader();
LUM_CMessage FTS_writePutHeader(unsigned int handle, const LUM_CString &destination);

int FTS_readType(LUM_CMessage &message, int &type);
// The readers below take the message after its type.
int FTS_readListRequest(LUM_CMessage &message, LUM_CString &folder, unsigned char &foldersOnly);
int FTS_readGetFiles(LUM_CMessage &message, std::vector<LUM_CString> &names);
// The header of a LIST_REPLY (type 2) or LIST_PART (7); its count is never more than the
// body can hold.
int FTS_readListHeader(LUM_CMessage &message, int type, FTS_TListHeader &header);
int FTS_readListEntry(LUM_CMessage &message, FTS_TListEntry &entry);
int FTS_readShareError(LUM_CMessage &message, int &status, unsigned char &normalTransfer,
                       std::vector<LUM_CString> &names);
int FTS_readPutRefused(LUM_CMessage &message, unsigned int &handle);
int FTS_readTransferHeader(LUM_CMessage &message, int &kind, LUM_CString &destination, unsigned int &handle);
