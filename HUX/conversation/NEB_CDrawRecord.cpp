/*
 * Turns one action into bytes and back. writeAction and readAction go through the same sequence of
 * version, id, attributes with font and alignment, text and points, so a field added to one must
 * be added at the same place in the other. Reading checks counts against the bytes that remain and
 * sizes against the limits in the header. The result is gathered in a temporary and reaches the
 * caller's action only when the whole record was accepted.
 */
#include "NEB_CDrawRecord.h"

#include <cstring>

namespace {

// Splits a code point into groups of six bits behind a lead byte: U+00E9 becomes C3 A9, and U+FFFD
// becomes EF BF BD.
void appendUtf8(std::string *out, char32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | c >> 6));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | c >> 12));
    out->push_back(char(0x80 | (c >> 6 & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | c >> 18));
    out->push_back(char(0x80 | (c >> 12 & 0x3F)));
    out->push_back(char(0x80 | (c >> 6 & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

// UTF-16 from a peer as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf8Of(const std::u16string &units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // The pair D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex. The increment inside the call
    // skips the second half, which would otherwise be taken for a lone surrogate.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      appendUtf8(&out, 0x10000 + (char32_t(u - 0xD800) << 10) + char32_t(units[++i] - 0xDC00));
    } else if (u >= 0xD800 && u < 0xE000) {
      appendUtf8(&out, 0xFFFD);
    } else {
      appendUtf8(&out, u);
    }
  }
  return out;
}

} // namespace

int NEB_CDrawRecord::writeAction(const _DC_ACTIONINFO *action, NEB_CDrawWriter &archive) {
  if (!action) return 0;
  const _DC_ATTRIBUTES &a = action->attributes;
  // Comes first so that a reader can refuse another layout before it interprets anything else.
  archive.writeUInt32(kVersion);
  archive.writeInt32(action->id);
  archive.writeInt32(a.kind);
  archive.writeInt32(a.filled);
  archive.writeInt32(a.penWidth);
  archive.writeInt32(a.penStyle);
  archive.writeInt32(a.endCap);
  archive.writeUInt32(a.penColor);
  archive.writeUInt32(a.fillColor);
  archive.writeUInt32(a.textColor);
  const LOGFONT &f = a.font;
  for (LONG v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight}) archive.writeInt32(int32_t(v));
  for (BYTE v : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision, f.lfClipPrecision,
                 f.lfQuality, f.lfPitchAndFamily})
    archive.writeByte(v);
  // The length is bounded because a face name may fill its field without a terminating zero.
  writeString(std::string(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE)), archive);
  archive.writeInt32(a.alignment);
  writeString(action->text, archive);
  archive.writeInt32(int32_t(action->points.size()));
  // readPoints keeps the order of arrival, so a received action lists its points from the sender's
  // last to its first.
  for (auto p = action->points.rbegin(); p != action->points.rend(); ++p) {
    archive.writeInt32(int32_t(p->x));
    archive.writeInt32(int32_t(p->y));
  }
  return 1;
}

void NEB_CDrawRecord::writeString(const std::string &text, NEB_CDrawWriter &archive) {
  // the text up to its first zero, so that the count always matches what follows
  const size_t length = strnlen(text.c_str(), text.size());
  // "abc" becomes flag 0, count 4, the three letters and a zero; an empty text has count 1 and
  // just the zero.
  archive.writeByte(0);
  archive.writeInt32(int32_t(length + 1));
  archive.writeBytes(text.data(), length);
  archive.writeByte(0);
}

bool NEB_CDrawRecord::readString(std::string *text, NEB_CDrawReader &archive) {
  uint8_t flag = 0;
  int32_t count = 0;
  if (!archive.readByte(&flag) || !archive.readInt32(&count) || count < 0) return false;
  if (flag == 1) {
    // Dividing what remains avoids doubling a count that has not been checked yet, and ensures
    // that the take below succeeds.
    if (size_t(count) > archive.remaining() / 2) return false;
    const uint8_t *bytes = archive.take(size_t(count) * 2);
    std::u16string units;
    for (int32_t i = 0; i < count; ++i) {
      const char16_t unit = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
      // The whole field has already been consumed, so stopping early still leaves the reader at
      // the next field.
      if (unit == 0) break;
      units.push_back(unit);
    }
    *text = utf8Of(units);
    return true;
  }
  const uint8_t *bytes = archive.take(size_t(count));
  if (!bytes) return false;
  const char *chars = reinterpret_cast<const char *>(bytes);
  // The terminating zero may be absent, so the search stops at the count.
  text->assign(chars, strnlen(chars, size_t(count)));
  return true;
}

std::string NEB_CDrawRecord::fitFaceName(const std::string &face) {
  if (face.size() < LF_FACESIZE) return face;
  // Leaves room for the zero: at most 31 bytes remain. If a two-byte character sits at bytes 30
  // and 31, the cut moves back to 30 and drops it whole.
  size_t end = LF_FACESIZE - 1;
  // step back over UTF-8 continuation bytes so that no character is cut in half
  while (end > 0 && (static_cast<unsigned char>(face[end]) & 0xC0) == 0x80) --end;
  return face.substr(0, end);
}

bool NEB_CDrawRecord::readAttributes(_DC_ATTRIBUTES *a, NEB_CDrawReader &archive) {
  int32_t ints[5] = {};
  uint32_t colours[3] = {};
  for (int32_t *v : {&ints[0], &ints[1], &ints[2], &ints[3], &ints[4]})
    if (!archive.readInt32(v)) return false;
  for (uint32_t &c : colours)
    if (!archive.readUInt32(&c)) return false;
  // Kind, style and end cap are not limited here: the renderer draws nothing for an unknown kind
  // and uses a solid line for an unknown style.
  if (ints[2] < 1 || ints[2] > kMaxPenWidth) return false;
  // Stored before the font is read, so a later refusal leaves the target partly filled. Callers
  // must pass a temporary, as readAction does.
  a->kind = ints[0];
  a->filled = ints[1];
  a->penWidth = ints[2];
  a->penStyle = ints[3];
  a->endCap = ints[4];
  a->penColor = colours[0];
  a->fillColor = colours[1];
  a->textColor = colours[2];

  LOGFONT f{};
  int32_t metrics[5] = {};
  for (int32_t &v : metrics)
    if (!archive.readInt32(&v)) return false;
  // Both signs are allowed because a negative height is a normal way to give a font's character
  // height.
  for (int32_t size : {metrics[0], metrics[1]})
    if (size < -kMaxFontSize || size > kMaxFontSize) return false;
  f.lfHeight = metrics[0];
  f.lfWidth = metrics[1];
  f.lfEscapement = metrics[2];
  f.lfOrientation = metrics[3];
  f.lfWeight = metrics[4];
  for (BYTE *v : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision, &f.lfClipPrecision,
                  &f.lfQuality, &f.lfPitchAndFamily})
    if (!archive.readByte(v)) return false;
  std::string face;
  if (!readString(&face, archive)) return false;
  face = fitFaceName(face);
  // Copies the zero as well; fitFaceName keeps the total within LF_FACESIZE.
  memcpy(f.lfFaceName, face.c_str(), face.size() + 1);
  int32_t alignment = 0;
  if (!archive.readInt32(&alignment)) return false;
  a->font = f;
  a->alignment = alignment;
  return true;
}

bool NEB_CDrawRecord::readPoints(std::vector<POINT> *points, NEB_CDrawReader &archive) {
  int32_t count = 0;
  // A point takes 8 bytes, so 80 remaining bytes allow at most 10. This bounds the reserve below
  // and means that the reads in the loop cannot run short.
  if (!archive.readInt32(&count) || count < 0 || size_t(count) > archive.remaining() / 8) return false;
  points->clear();
  points->reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t x = 0, y = 0;
    archive.readInt32(&x);
    archive.readInt32(&y);
    if (x < -kMaxCoordinate || x > kMaxCoordinate || y < -kMaxCoordinate || y > kMaxCoordinate) return false;
    points->push_back(POINT{x, y});
  }
  return true;
}

int NEB_CDrawRecord::readAction(_DC_ACTIONINFO *action, NEB_CDrawReader &archive) {
  if (!action) return 0;
  uint32_t version = 0;
  int32_t id = 0;
  if (!archive.readUInt32(&version) || version != kVersion || !archive.readInt32(&id)) return 0;
  _DC_ACTIONINFO read;
  if (!readAttributes(&read.attributes, archive) || !readString(&read.text, archive) ||
      !readPoints(&read.points, archive))
    return 0;
  // Set field by field, so that the received, owner and hidden values importAction stored
  // beforehand survive.
  action->id = id;
  action->attributes = read.attributes;
  action->text = std::move(read.text);
  action->points = std::move(read.points);
  return 1;
}
