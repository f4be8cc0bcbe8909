// The brand scheme library of the application's edition and brand.
#pragma once

class CSchemeDLL {
public:
  // Loads the library that fits, checks its edition and brand, frees it; 1 when it fits.
  int isPresent();
};
