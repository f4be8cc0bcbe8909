// The COM servers the build lists beside the programs in "com-servers.txt", one a line:
// "<library file> <width>" (narrow for the desktop's, wide for the handheld's).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The library files of that width; a line naming a path rather than a file is skipped.
inline std::vector<std::string> comServersOfWidth(const std::string &folder, const std::string &width) {
  std::ifstream list(folder + "/com-servers.txt");
  std::vector<std::string> servers;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    std::string file, listed;
    if (fields >> file >> listed && listed == width && file.find('/') == std::string::npos) servers.push_back(file);
  }
  return servers;
}
