// The reachability tool's program: the application object with the program's arguments.
#include "CReachabilityApp.h"

int main(int argc, char **argv) {
  CReachabilityApp app;
  std::vector<LUM_CString> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.push_back(LUM_CString(argv[i]));
  app.setArguments(arguments);
  return AfxWinMain(argc, argv);
}
