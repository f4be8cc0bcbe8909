// Builders of drawing actions and records, and a sink that keeps what the page model asks of
// its window. Window-free, so that the record tests also run under AddressSanitizer.
#pragma once

#include "NEB_CDrawModel.h"
#include "NEB_CDrawRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace drawtest {

struct RecordingSink : NEB_IDrawModelSink {
  std::vector<int> notes;
  std::vector<int> ids;
  int repaints = 0, scrollUpdates = 0, beeps = 0, releases = 0;
  void drawNotify(int code, int actionId) override {
    notes.push_back(code);
    ids.push_back(actionId);
  }
  void drawRepaint(bool) override { ++repaints; }
  void drawUpdateScrollBars() override { ++scrollUpdates; }
  void drawBeep() override { ++beeps; }
  void drawReleaseCapture() override { ++releases; }
  void clear() { *this = RecordingSink(); }
};

inline _DC_ACTIONINFO action(int id, std::vector<POINT> points, int kind = DC_KIND_FREEHAND) {
  _DC_ACTIONINFO a;
  a.id = id;
  a.attributes = NEB_CDrawModel::defaultAttributes();
  a.attributes.kind = kind;
  a.points = std::move(points);
  return a;
}

inline std::vector<uint8_t> record(const _DC_ACTIONINFO &a) {
  std::vector<uint8_t> bytes;
  NEB_CDrawWriter writer(bytes);
  NEB_CDrawRecord::writeAction(&a, writer);
  return bytes;
}

inline int32_t int32At(const std::vector<uint8_t> &bytes, size_t offset) {
  return int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
                 uint32_t(bytes[offset + 3]) << 24);
}

inline void putInt32(std::vector<uint8_t> &bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// The offset of the string field that follows the font (the face name).
constexpr size_t kFaceField = 68;

} // namespace drawtest
