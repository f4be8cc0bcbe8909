// Writing a whole text to a file descriptor, for the layer's record files (which replace their
// files whole: a draft beside the file, written, flushed and renamed over it).
#pragma once

#include <cerrno>
#include <string>
#include <unistd.h>

namespace win32::detail {

// Writes all of text, going on after a write that was cut short or interrupted; false with errno
// set when a write fails.
inline bool writeAll(int fd, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

} // namespace win32::detail
