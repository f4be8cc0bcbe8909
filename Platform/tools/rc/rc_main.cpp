// marvane-rc [-I folder]... script.rc -o output.cpp
#include "rc_compiler.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Parses the arguments, then compiles, packs and writes in turn, returning 2 for bad usage and 1
// for a failed step.
int main(int argc, char **argv) {
  std::vector<std::string> dirs;
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The separate form must be tested first, since the prefix test below also matches a bare
    // "-I"; "-Iinc" yields "inc".
    if (a == "-I" && i + 1 < argc) dirs.push_back(argv[++i]);
    else if (a.rfind("-I", 0) == 0) dirs.push_back(a.substr(2));
    else if (a == "-o" && i + 1 < argc) output = argv[++i];
    else input = a;
  }
  if (input.empty() || output.empty()) {
    fprintf(stderr, "usage: marvane-rc [-I folder]... script.rc -o output.cpp\n");
    return 2;
  }
  std::vector<rc::Resource> resources;
  std::string error;
  if (!rc::compile(input, dirs, resources, error)) {
    fprintf(stderr, "marvane-rc: %s: %s\n", input.c_str(), error.c_str());
    return 1;
  }
  std::ofstream out(output);
  out << rc::emitSource(rc::pack(resources));
  // A failed open or insertion leaves the stream failed, so one test covers both.
  return out ? 0 : 1;
}
