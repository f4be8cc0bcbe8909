/*
 * Makes the temporary name from the target's folder, slash kept: "a/b.txt" gives
 * "a/.marvane-XXXXXX", whose X's mkostemp replaces in place.
 */
#include "GUI_FileBeside.h"

#include <cstdlib>
#include <fcntl.h>

namespace gui {

int makeFileBeside(const std::string &target, std::string &path) {
  const size_t slash = target.rfind('/');
  path = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".marvane-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) path.clear();
  return fd;
}

} // namespace gui
