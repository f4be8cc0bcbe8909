// The saved page: an uncompressed, bottom-up Windows bitmap file whose colour table starts
// with the canvas's standard palette. Built from 32-bit pixels, field by field.
#pragma once

#include "NEB_DrawCtrlTypes.h"

#include <cstdint>
#include <vector>

class NEB_CDrawBitmapFile {
public:
  // Pictures larger than this are not made: their memory would be the user's whole machine.
  static constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

  // Below 1 or above 24: the screen's depth; then up to the next of 1, 4, 8, 16, 24 and 32.
  static int normalizeBits(int requested, int screenBits);
  // The colour table for the depth and the background (DC_COLOR_NONE: none).
  static std::vector<RGBQUAD> colourTable(int bits, COLORREF background);
  // Bytes of one row (a multiple of 4), computed wide; 0 when the picture is too large.
  static uint64_t rowSize(int width, int bits);
  // The whole file for top-down 0x00RRGGBB pixels of width x height; false when too large.
  static bool encode(int width, int height, int bits, COLORREF background, int pixelsPerMetreX,
                     int pixelsPerMetreY, const uint32_t *pixels, std::vector<uint8_t> *file);

private:
  static uint8_t nearestIndex(const std::vector<RGBQUAD> &table, uint32_t pixel);
};
