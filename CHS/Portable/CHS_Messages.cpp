#include "CHS_Messages.h"

namespace {
// The fewest bytes a typed field can take: an int is its tag and four bytes, a string its tag,
// its width byte and its length as a typed unsigned.
const unsigned int INT_BYTES = 5;
const unsigned int STRING_BYTES = 7;

void finish(LUM_CMessage &message, const LUM_CString &sessionId, CHS_EMsgType type) {
  message.pushCString(sessionId);
  message.pushByte(static_cast<unsigned char>(type));
}

// A count the rest of the message can hold, each entry taking at least `entryBytes`.
bool popCount(LUM_CMessage &message, unsigned int entryBytes, unsigned int &count) {
  int value = message.popInt();
  if (message.error() != 0 || value < 0)
    return false;
  count = static_cast<unsigned int>(value);
  return count <= message.size() / entryBytes;
}

int failed(LUM_CMessage &message) { return message.error() != 0 ? message.error() : CHS_ERR_MALFORMED; }

// Whether the string field at the end of the message is text in its own width: UTF-8 for
// one-byte characters, UTF-16 without lone surrogates for two. A field that is not is a
// string the conversions to this build's width and to the client's would change, so an id
// made of it could never be found again. A field that is not a string at all is left to the
// pop that follows.
bool lastStringIsText(const LUM_CMessage &message) {
  // From the end: 's', the width, the count as a typed unsigned (four bytes and 'u').
  unsigned int size = message.size();
  const unsigned char *data = message.data();
  if (size < 7 || data[size - 1] != 's' || data[size - 3] != 'u')
    return true;
  unsigned int width = data[size - 2];
  unsigned long long count = data[size - 7] | (data[size - 6] << 8) | (data[size - 5] << 16) |
                             (static_cast<unsigned long long>(data[size - 4]) << 24);
  if ((width != 1 && width != 2) || count * width > size - 7)
    return true;
  const unsigned char *text = data + size - 7 - count * width;
  if (width == 2) {
    for (unsigned long long i = 0; i < count; ++i) {
      unsigned int unit = text[2 * i] | (text[2 * i + 1] << 8);
      if (unit >= 0xDC00 && unit <= 0xDFFF)
        return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        unsigned int next = i + 1 < count ? (text[2 * i + 2] | (text[2 * i + 3] << 8)) : 0;
        if (next < 0xDC00 || next > 0xDFFF)
          return false;
        ++i;
      }
    }
    return true;
  }
  for (unsigned long long i = 0; i < count;) {
    unsigned char lead = text[i];
    unsigned int follow = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                                                                      : lead >= 0xF0 && lead <= 0xF4 ? 3 : 9;
    if (follow == 9 || i + follow >= count)
      return false;
    unsigned int code = follow == 0 ? lead : lead & (0x3F >> follow);
    for (unsigned int k = 1; k <= follow; ++k) {
      if ((text[i + k] & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (text[i + k] & 0x3F);
    }
    // No overlong forms, surrogates or values past U+10FFFF.
    if ((follow == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (follow == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += follow + 1;
  }
  return true;
}
} // namespace

bool CHS_isKnownTool(unsigned int tool) { return tool < LUM_CHS_TOOL_COUNT; }

LUM_CMessage CHS_writeBare(CHS_EMsgType type, const LUM_CString &sessionId) {
  LUM_CMessage message;
  finish(message, sessionId, type);
  return message;
}

LUM_CMessage CHS_writeInvite(const LUM_CString &sessionId, const CHS_TInvite &invite) {
  LUM_CMessage message;
  // Every field is always written; older readers stop early and never see the leading ones.
  for (auto member = invite.members.rbegin(); member != invite.members.rend(); ++member)
    message.pushCString(*member);
  message.pushInt(static_cast<int>(invite.members.size()));
  message.pushCString(invite.cSubject);
  message.pushInt(invite.bMultiParticipants);
  message.pushUnsigned(invite.uTimeout);
  finish(message, sessionId, CHS_EMsgType_INVITE);
  return message;
}

LUM_CMessage CHS_writeString(CHS_EMsgType type, const LUM_CString &sessionId, const LUM_CString &text) {
  LUM_CMessage message;
  message.pushCString(text);
  finish(message, sessionId, type);
  return message;
}

LUM_CMessage CHS_writeJoined(const LUM_CString &sessionId, const CHS_TToolSet &tools) {
  LUM_CMessage message;
  for (unsigned char tool : tools)
    message.pushByte(tool);
  message.pushInt(static_cast<int>(tools.size()));
  finish(message, sessionId, CHS_EMsgType_JOINED);
  return message;
}

LUM_CMessage CHS_writeSessionList(const CHS_TSessionList &list) {
  LUM_CMessage message;
  for (const auto &group : list.tools) {
    for (unsigned char tool : group.second)
      message.pushByte(tool);
    message.pushInt(static_cast<int>(group.second.size()));
    message.pushCString(group.first);
  }
  message.pushInt(static_cast<int>(list.tools.size()));
  for (const auto &session : list.sessions) {
    message.pushInt(session.second);
    message.pushCString(session.first);
  }
  message.pushInt(static_cast<int>(list.sessions.size()));
  finish(message, CHS_NO_SESSION, CHS_EMsgType_SESSION_LIST);
  return message;
}

LUM_CMessage CHS_writeToolAdded(const LUM_CString &sessionId, unsigned char tool) {
  LUM_CMessage message;
  message.pushByte(tool);
  finish(message, sessionId, CHS_EMsgType_TOOL_ADDED);
  return message;
}

LUM_CMessage CHS_writeSubject(const LUM_CString &sessionId, const LUM_CString &subject, bool changedBySender) {
  LUM_CMessage message;
  message.pushByte(changedBySender ? 1 : 0);
  message.pushCString(subject);
  finish(message, sessionId, CHS_EMsgType_SUBJECT);
  return message;
}

LUM_CMessage CHS_writeCaption(const LUM_CString &caption) {
  LUM_CMessage message;
  message.pushCString(caption);
  return message;
}

int CHS_readEnvelope(LUM_CMessage &message, int &type, LUM_CString &sessionId) {
  type = 0;
  sessionId.clear();
  if (message.size() == 0)
    return CHS_ERR_MALFORMED;
  type = message.popByte();
  if (!lastStringIsText(message))
    return CHS_ERR_MALFORMED;
  if (message.popCString(sessionId) != 0) {
    sessionId.clear();
    return failed(message);
  }
  return 0;
}

int CHS_readInvite(LUM_CMessage &message, unsigned int senderVersion, CHS_TInvite &invite) {
  invite = CHS_TInvite();
  invite.uTimeout = message.popUnsigned();
  invite.bMultiParticipants = message.popInt();
  if (message.error() == 0 && senderVersion > CHS_VERSION_1_0)
    message.popCString(invite.cSubject);
  if (message.error() == 0 && senderVersion > CHS_VERSION_1_1) {
    unsigned int count = 0;
    if (!popCount(message, STRING_BYTES, count)) {
      int error = failed(message);
      invite = CHS_TInvite();
      return error;
    }
    invite.bHasMembers = true;
    for (unsigned int i = 0; i < count && message.error() == 0; ++i) {
      LUM_CString uid;
      message.popCString(uid);
      invite.members.push_back(uid);
    }
  }
  if (message.error() != 0) {
    int error = message.error();
    invite = CHS_TInvite();
    return error;
  }
  return 0;
}

int CHS_readString(LUM_CMessage &message, LUM_CString &text) {
  if (message.popCString(text) != 0) {
    text.clear();
    return failed(message);
  }
  return 0;
}

int CHS_readJoined(LUM_CMessage &message, std::vector<unsigned char> &tools) {
  tools.clear();
  if (message.size() == 0)
    return 0;
  unsigned int count = 0;
  if (!popCount(message, 1, count))
    return failed(message);
  for (unsigned int i = 0; i < count; ++i) {
    unsigned char tool = message.popByte();
    if (CHS_isKnownTool(tool))
      tools.push_back(tool);
  }
  return 0;
}

int CHS_readSessionList(LUM_CMessage &message, CHS_TSessionList &list) {
  list = CHS_TSessionList();
  unsigned int count = 0;
  if (!popCount(message, STRING_BYTES + INT_BYTES, count))
    return failed(message);
  for (unsigned int i = 0; i < count; ++i) {
    LUM_CString id;
    message.popCString(id);
    int status = message.popInt();
    if (message.error() != 0) {
      int error = message.error();
      list = CHS_TSessionList();
      return error;
    }
    list.sessions.emplace_back(id, status);
  }
  if (message.size() == 0)
    return 0;
  // The tool part: a cut or hostile one is left out, the sessions stand.
  unsigned int groups = 0;
  if (!popCount(message, STRING_BYTES + INT_BYTES, groups))
    return 0;
  for (unsigned int i = 0; i < groups; ++i) {
    LUM_CString id;
    message.popCString(id);
    unsigned int tools = 0;
    if (message.error() != 0 || !popCount(message, 1, tools)) {
      list.tools.clear();
      return 0;
    }
    std::vector<unsigned char> known;
    for (unsigned int t = 0; t < tools; ++t) {
      unsigned char tool = message.popByte();
      if (CHS_isKnownTool(tool))
        known.push_back(tool);
    }
    list.tools.emplace_back(id, known);
  }
  return 0;
}

int CHS_readToolAdded(LUM_CMessage &message, unsigned char &tool) {
  tool = 0;
  if (message.size() == 0)
    return CHS_ERR_MALFORMED;
  unsigned char value = message.popByte();
  if (!CHS_isKnownTool(value))
    return CHS_ERR_UNKNOWN_TOOL;
  tool = value;
  return 0;
}

int CHS_readSubject(LUM_CMessage &message, LUM_CString &subject, bool &changedBySender) {
  changedBySender = false;
  if (message.popCString(subject) != 0 || message.size() == 0) {
    subject.clear();
    return failed(message);
  }
  changedBySender = message.popByte() == 1;
  return 0;
}

int CHS_readCaption(LUM_CMessage &message, LUM_CString &caption) { return CHS_readString(message, caption); }
