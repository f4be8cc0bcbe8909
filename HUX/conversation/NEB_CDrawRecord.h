// The whiteboard action record: one drawing action as the self-contained byte record that
// travels between the peers of a whiteboard. Integers are little-endian; the points travel
// from the action's last to its first.
#pragma once

#include "NEB_CDrawReader.h"
#include "NEB_CDrawWriter.h"
#include "NEB_DrawCtrlTypes.h"

class NEB_CDrawRecord {
public:
  static constexpr uint32_t kVersion = 0x10000;
  // What a received record may hold: a wider pen or a farther point is refused.
  static constexpr int kMaxPenWidth = 64;
  static constexpr int kMaxCoordinate = 32767;
  // A font cell larger than this would take the receiver minutes and gigabytes to draw.
  static constexpr int kMaxFontSize = 1024;

  // 1, or 0 without an action.
  static int writeAction(const _DC_ACTIONINFO *action, NEB_CDrawWriter &archive);
  // 1 with the record read into the action's id, attributes, text and points (the action's
  // bookkeeping flags stay); 0 with the action unchanged when the record is refused.
  static int readAction(_DC_ACTIONINFO *action, NEB_CDrawReader &archive);
  // A string field: width flag 0 (8-bit), the count with the terminating zero, the bytes.
  static void writeString(const std::string &text, NEB_CDrawWriter &archive);
  // Flag 1 reads UTF-16 units (converted, bad units as U+FFFD), any other flag bytes; the text
  // ends at its first zero or at its count. False when the field runs past the record.
  static bool readString(std::string *text, NEB_CDrawReader &archive);
  // Cuts a face name to what the font's 32-byte field holds, on a whole character.
  static std::string fitFaceName(const std::string &face);

private:
  static bool readAttributes(_DC_ATTRIBUTES *attributes, NEB_CDrawReader &archive);
  static bool readPoints(std::vector<POINT> *points, NEB_CDrawReader &archive);
};
