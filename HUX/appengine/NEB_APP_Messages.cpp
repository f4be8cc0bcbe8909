/*
 * Packs a tool message into a LUM_CMessage and unpacks it again: values come back in reverse
 * order, so the reader pops type, target, source and data, mirroring the builder's pushes, and a
 * change on one side needs the same change on the other.
 */
#include "NEB_APP_Messages.h"

void NEB_APP_buildToolMessage(LUM_CMessage &message, NEB_EToolMessageType type, const LUM_CString &source,
                              const LUM_CString &target, const unsigned char *data, unsigned int size) {
  if (size > 0 || type == NEB_EToolMessageType_MESSAGE) {
    unsigned char *block = message.pushDirty(size);
    for (unsigned int i = 0; i < size; ++i)
      block[i] = data[i];
  }
  message.pushCString(source);
  message.pushCString(target);
  message.pushByte(static_cast<unsigned char>(type));
}

NEB_EToolRead NEB_APP_readToolMessage(LUM_CMessage &message, NEB_EToolMessageType expected, NEB_TToolMessage &read,
                                      int &detail) {
  detail = 0;
  if (message.size() == 0)
    return NEB_EToolRead_NO_TYPE;
  unsigned char type = message.popByte();
  if (type != expected) {
    detail = type;
    return NEB_EToolRead_WRONG_TYPE;
  }
  message.popCString(read.target);
  message.popCString(read.source);
  unsigned int count = 0;
  unsigned char *bytes = message.error() == 0 ? message.popDirty(count) : nullptr;
  if (message.error() != 0 || bytes == nullptr) {
    detail = message.error();
    return NEB_EToolRead_MALFORMED;
  }
  // The size is checked before the copy: 10000 bytes pass, 10001 leave read.data untouched and put
  // 10001 in detail.
  if (count > NEB_TOOL_DATA_MAX) {
    detail = int(count);
    return NEB_EToolRead_TOO_LARGE;
  }
  read.data.assign(bytes, bytes + count);
  return NEB_EToolRead_OK;
}
