#include "IMS_Messages.h"

LUM_CMessage IMS_writeTextMessage(const LUM_CString &text) {
  LUM_CMessage message;
  message.pushCString(text);
  return message;
}

int IMS_readTextMessage(LUM_CMessage &message, LUM_CString &text) {
  int error = message.popCString(text);
  if (error != 0)
    text.clear();
  return error;
}

LUM_CMessage IMS_writeEnhancedHeader(bool picture, bool thumbnail) {
  LUM_CMessage message;
  if (thumbnail)
    message.pushByte(IMS_EFileKind_THUMBNAIL);
  if (picture)
    message.pushByte(IMS_EFileKind_IMAGE);
  message.pushByte(static_cast<unsigned char>((picture ? 1 : 0) + (thumbnail ? 1 : 0)));
  return message;
}

int IMS_readEnhancedHeader(LUM_CMessage &message, std::vector<unsigned char> &kinds) {
  kinds.clear();
  if (message.size() == 0)
    return IMS_ERR_MALFORMED_HEADER;
  unsigned int count = message.popByte();
  // The count comes from the peer: it can never ask for more kinds than bytes remain.
  if (count == 0 || count > message.size())
    return IMS_ERR_MALFORMED_HEADER;
  for (unsigned int i = 0; i < count; ++i)
    kinds.push_back(message.popByte());
  return 0;
}

bool IMS_offerMatchesHeader(const std::vector<unsigned char> &kinds, LUM_CArray<LUM_VREN_TFtFileInfo> &items) {
  if (kinds.size() != static_cast<size_t>(items.getNumberOfElements()))
    return false;
  for (int i = 0; i < items.getNumberOfElements(); ++i)
    if (items[i].m_bIsFolder || items[i].m_uSize > IMS_MAX_PICTURE_BYTES ||
        !IMS_isPlainExtension(items[i].m_cName.getFileExt()))
      return false;
  return true;
}

// The client is told the stored picture's name exactly, so it holds nothing a wide string
// could not carry back: no bytes outside ASCII, no separators, nothing but letters and digits.
bool IMS_isPlainExtension(const LUM_CString &extension) {
  LUM_CCharBuffer<char> bytes = extension.mb_str();
  const char *text = bytes;
  size_t length = 0;
  for (const char *c = text; *c != 0; ++c, ++length) {
    bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum || length >= 16)
      return false;
  }
  return true;
}
