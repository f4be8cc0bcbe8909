// The sticky-note service's peer messages, written and read apart from the service so that
// every reader can be run on hostile bytes in-process. A reader returns 0 and fills its record,
// or returns an error code and leaves the record empty.
//
// A plain note is one string and nothing else. An enhanced note is a file offer whose text is
// the note and whose attached message is the header: the kind byte of the thumbnail (3, when
// one is sent), of the picture (1, when one is sent), then the number of files, all untagged
// bytes; the receiver pops the count first and then the kinds, picture before thumbnail.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CMessage.h"
#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"

#include <vector>

enum IMS_EFileKind { IMS_EFileKind_IMAGE = 1, IMS_EFileKind_THUMBNAIL = 3 };

// A header whose count is 0 or larger than the bytes that follow it.
inline constexpr int IMS_ERR_MALFORMED_HEADER = 1502;

LUM_CMessage IMS_writeTextMessage(const LUM_CString &text);
int IMS_readTextMessage(LUM_CMessage &message, LUM_CString &text);

LUM_CMessage IMS_writeEnhancedHeader(bool picture, bool thumbnail);
int IMS_readEnhancedHeader(LUM_CMessage &message, std::vector<unsigned char> &kinds);

// The largest picture or thumbnail a note may bring, as for chat images.
inline constexpr unsigned int IMS_MAX_PICTURE_BYTES = 16u * 1024u * 1024u;

// An enhanced note's offer is taken only when its header names one kind per offered item, no
// item is a folder or larger than IMS_MAX_PICTURE_BYTES, and each item's extension (which
// the stored picture keeps) is empty or plain ASCII letters and digits.
bool IMS_offerMatchesHeader(const std::vector<unsigned char> &kinds, LUM_CArray<LUM_VREN_TFtFileInfo> &items);
bool IMS_isPlainExtension(const LUM_CString &extension);
