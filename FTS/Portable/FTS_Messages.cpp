/*
 * Builds and parses the peer messages as a stack: what is pushed last is popped first, so each
 * reader takes the fields in the reverse order of its writer. A receiver calls FTS_readType first
 * and then the reader for that type; transfer headers carry a kind instead and have one reader.
 * For a listing the entries are pushed before the header, and the receiver pops the header and
 * then calls FTS_readListEntry once per entry. Readers answer 0 or FTS_ERR_MALFORMED, and their
 * outputs count only after 0. A field changed in a writer must change at the mirrored place in its
 * reader.
 */
#include "FTS_Messages.h"

namespace {
// The least a string (tag, width, count) and an entry take on the wire: a count from a peer
// can never promise more items than the bytes left could hold.
const unsigned int STRING_BYTES = 7;
// Name 7, isDir 1, status 5, hasSubFolder 1, size 5 and six time fields of 5 each make 49 bytes. A
// listing that claims 100 entries thus needs at least 4900 bytes left.
const unsigned int ENTRY_BYTES = STRING_BYTES + 1 + 5 + 1 + 5 + 6 * 5;

// The size is tested before the pop, where the integer helpers below pop first and then ask
// message.error().
int popByte(LUM_CMessage &message, unsigned char &value) {
  value = 0;
  if (message.size() < 1)
    return FTS_ERR_MALFORMED;
  value = message.popByte();
  return 0;
}

int popInt(LUM_CMessage &message, int &value) {
  value = message.popInt();
  return message.error() != 0 ? FTS_ERR_MALFORMED : 0;
}

int popUnsigned(LUM_CMessage &message, unsigned int &value) {
  value = message.popUnsigned();
  return message.error() != 0 ? FTS_ERR_MALFORMED : 0;
}

int popString(LUM_CMessage &message, LUM_CString &text) {
  return message.popCString(text) != 0 ? FTS_ERR_MALFORMED : 0;
}

// Negative counts are refused before the cast would turn them into huge ones, and the product is
// taken in 64 bits so that a large count cannot wrap to a small one. With 20 bytes left and 7 per
// string, a count of 2 passes (14) and 3 fails (21).
bool countFits(const LUM_CMessage &message, int count, unsigned int itemBytes) {
  return count >= 0 && static_cast<unsigned long long>(count) * itemBytes <= message.size();
}
} // namespace

LUM_CMessage FTS_writeListRequest(bool foldersOnly, const LUM_CString &folder) {
  LUM_CMessage message;
  message.pushByte(foldersOnly ? 1 : 0);
  message.pushCString(folder);
  message.pushInt(FTS_EMsgType_LIST_REQUEST);
  return message;
}

// The count goes on top of the names, so the reader knows how many to pop. Names come out last to
// first: "a", "b" is read as "b", "a".
LUM_CMessage FTS_writeGetFiles(const std::vector<LUM_CString> &names) {
  LUM_CMessage message;
  for (const LUM_CString &name : names)
    message.pushCString(name);
  message.pushInt(static_cast<int>(names.size()));
  message.pushInt(FTS_EMsgType_GET_FILES);
  return message;
}

// Pushed from the last field to the first, so that FTS_readListEntry meets the name first and the
// seconds last.
void FTS_pushListEntry(LUM_CMessage &message, const FTS_TListEntry &entry) {
  message.pushUnsigned(entry.second);
  message.pushUnsigned(entry.minute);
  message.pushUnsigned(entry.hour);
  message.pushUnsigned(entry.day);
  message.pushUnsigned(entry.month);
  message.pushUnsigned(entry.year);
  message.pushULong(entry.size);
  message.pushByte(entry.hasSubFolder);
  message.pushInt(entry.status);
  message.pushByte(entry.isDir);
  message.pushCString(entry.name);
}

// The count in the header must equal the number of entries already pushed, since the receiver
// relies on it to know how many to pop. The progress lies directly under the type and exists for
// LIST_PART alone; pushing it for a LIST_REPLY would make the reader take it for the count.
void FTS_pushListHeader(LUM_CMessage &message, const FTS_TListHeader &header) {
  message.pushByte(header.writeable);
  message.pushCString(header.shownFolder);
  message.pushByte(header.foldersOnly);
  message.pushByte(header.listed);
  message.pushInt(header.status);
  message.pushInt(header.count);
  if (header.type == FTS_EMsgType_LIST_PART)
    message.pushInt(header.progress);
  message.pushInt(header.type);
}

// Read back as status, count, transfer flag and then the names.
LUM_CMessage FTS_writeShareError(int status, const std::vector<LUM_CString> &names, bool normalTransfer) {
  LUM_CMessage message;
  for (const LUM_CString &name : names)
    message.pushCString(name);
  message.pushByte(normalTransfer ? 1 : 0);
  message.pushInt(static_cast<int>(names.size()));
  message.pushInt(status);
  message.pushInt(FTS_EMsgType_SHARE_ERROR);
  return message;
}

LUM_CMessage FTS_writePutRefused(unsigned int handle) {
  LUM_CMessage message;
  message.pushUnsigned(handle);
  message.pushInt(FTS_EMsgType_PUT_REFUSED);
  return message;
}

// The string under the kind stays unread: FTS_readTransferHeader stops after the kind unless it is
// PUT.
LUM_CMessage FTS_writeTransferHeader() {
  LUM_CMessage message;
  message.pushCString(LUM_CString());
  message.pushInt(FTS_ETransferKind_NORMAL);
  return message;
}

LUM_CMessage FTS_writePutHeader(unsigned int handle, const LUM_CString &destination) {
  LUM_CMessage message;
  message.pushUnsigned(handle);
  message.pushCString(destination);
  message.pushInt(FTS_ETransferKind_PUT);
  return message;
}

int FTS_readType(LUM_CMessage &message, int &type) { return popInt(message, type); }

int FTS_readListRequest(LUM_CMessage &message, LUM_CString &folder, unsigned char &foldersOnly) {
  int error = popString(message, folder);
  if (error == 0)
    error = popByte(message, foldersOnly);
  return error;
}

// A count of 0 succeeds with an empty list. When a name fails halfway, the names read so far are
// dropped, so the caller never acts on part of a request.
int FTS_readGetFiles(LUM_CMessage &message, std::vector<LUM_CString> &names) {
  names.clear();
  int count = 0;
  if (popInt(message, count) != 0 || !countFits(message, count, STRING_BYTES))
    return FTS_ERR_MALFORMED;
  for (int i = 0; i < count; ++i) {
    LUM_CString name;
    if (popString(message, name) != 0) {
      names.clear();
      return FTS_ERR_MALFORMED;
    }
    names.push_back(name);
  }
  return 0;
}

// The type is a parameter because the caller has already popped it, and it decides whether a
// progress value comes next. After the first error nothing more is popped and the remaining fields
// keep their defaults. A negative count is passed on as it came, so a loop over the entries must
// compare signed values.
int FTS_readListHeader(LUM_CMessage &message, int type, FTS_TListHeader &header) {
  header = FTS_TListHeader();
  header.type = type;
  int error = 0;
  if (type == FTS_EMsgType_LIST_PART)
    error = popInt(message, header.progress);
  if (error == 0)
    error = popInt(message, header.count);
  if (error == 0)
    error = popInt(message, header.status);
  if (error == 0)
    error = popByte(message, header.listed);
  if (error == 0)
    error = popByte(message, header.foldersOnly);
  if (error == 0)
    error = popString(message, header.shownFolder);
  if (error == 0)
    error = popByte(message, header.writeable);
  // A count below 1 means an empty or error reply; a larger one must fit the bytes left.
  if (error == 0 && header.count > 0 && !countFits(message, header.count, ENTRY_BYTES))
    error = FTS_ERR_MALFORMED;
  // Both ends are allowed: 0 and 4 pass, -1 and 5 are refused.
  if (error == 0 && (header.status < FTS_SHARE_STATUS_FIRST || header.status > FTS_SHARE_STATUS_LAST))
    error = FTS_ERR_MALFORMED;
  return error;
}

int FTS_readListEntry(LUM_CMessage &message, FTS_TListEntry &entry) {
  entry = FTS_TListEntry();
  int error = popString(message, entry.name);
  if (error == 0)
    error = popByte(message, entry.isDir);
  if (error == 0)
    error = popInt(message, entry.status);
  if (error == 0)
    error = popByte(message, entry.hasSubFolder);
  if (error == 0) {
    entry.size = message.popULong();
    error = message.error() != 0 ? FTS_ERR_MALFORMED : 0;
  }
  // The order of these pointers is the wire order, year down to second. Once an error is set, the
  // loop runs on without popping.
  unsigned int *fields[] = {&entry.year, &entry.month, &entry.day, &entry.hour, &entry.minute, &entry.second};
  for (unsigned int *field : fields)
    if (error == 0)
      error = popUnsigned(message, *field);
  // The status reaches the client as its enumeration: NEW, MODIFIED or NOCHANGE.
  if (error == 0 && (entry.status < FTS_FILE_STATUS_NEW || entry.status > FTS_FILE_STATUS_NOCHANGE))
    error = FTS_ERR_MALFORMED;
  return error;
}

int FTS_readShareError(LUM_CMessage &message, int &status, unsigned char &normalTransfer,
                       std::vector<LUM_CString> &names) {
  names.clear();
  normalTransfer = 0;
  int count = 0;
  // The operands run from left to right and stop at the first failure, so their order is the wire
  // order. The count is checked only after the flag is popped, when nothing but the names should
  // be left.
  if (popInt(message, status) != 0 || popInt(message, count) != 0 || popByte(message, normalTransfer) != 0 ||
      !countFits(message, count, STRING_BYTES))
    return FTS_ERR_MALFORMED;
  for (int i = 0; i < count; ++i) {
    LUM_CString name;
    if (popString(message, name) != 0) {
      names.clear();
      return FTS_ERR_MALFORMED;
    }
    names.push_back(name);
  }
  return 0;
}

int FTS_readPutRefused(LUM_CMessage &message, unsigned int &handle) { return popUnsigned(message, handle); }

// An unknown kind is no error here: the result is 0 with an empty destination and handle 0, and
// the caller has to judge the kind.
int FTS_readTransferHeader(LUM_CMessage &message, int &kind, LUM_CString &destination, unsigned int &handle) {
  destination.clear();
  handle = 0;
  int error = popInt(message, kind);
  if (error == 0 && kind == FTS_ETransferKind_PUT) {
    error = popString(message, destination);
    if (error == 0)
      error = popUnsigned(message, handle);
  }
  return error;
}
