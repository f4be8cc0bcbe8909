// A new file in a target's folder, for writing a replacement there and renaming it over the
// target in one step. Its name is a short fixed stem with a unique tail, so that any valid
// target name works and no file of the user's is ever taken for it.
#pragma once

#include <string>

namespace gui {

// Makes a new empty file (O_EXCL, close-on-exec) in the folder of `target`; returns its
// descriptor and sets `path`, or returns -1.
int makeFileBeside(const std::string &target, std::string &path);

} // namespace gui
