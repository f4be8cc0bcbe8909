// The handheld client's pictures (tools/scheme_handheld.cpp).
#pragma once

#include "scheme_picture.h"

#include <string>

// Writes the handheld's icons, bitmaps and sound into `resources` and the resource script
// `scriptIn` followed by them to `scriptOut`; the icons are drawn with the tools; 0 on success.
int drawHandheld(const std::string &resources, const std::string &scriptIn, const std::string &scriptOut,
                 const scheme::Tools &tools);
