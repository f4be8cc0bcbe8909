// The brand's pictures as the build drew them from tools/art (marvane-scheme brand): 24-bit
// device bitmap rows, top down, blue first, each padded to 16 bits.
#pragma once

struct BrandPicture {
  int width;
  int height;
  const unsigned char *rows;
};

extern const BrandPicture kSplashPicture;
extern const BrandPicture kAboutPicture;
