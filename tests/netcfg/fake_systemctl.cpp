// A systemctl for the service backend tests: it keeps unit properties as files in
// $FAKE_SYSTEMCTL_DIR (<unit>.<Property>) and appends every call to calls.log there. A unit
// without a LoadState of its own is loaded when its file is in $MARVANE_SYSTEMD_UNIT_DIR, as
// systemd loads the units of its folder; daemon-reload succeeds.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string folder() {
  const char *dir = getenv("FAKE_SYSTEMCTL_DIR");
  return dir ? dir : ".";
}

std::string get(const std::string &unit, const std::string &key, const char *fallback) {
  std::ifstream file(folder() + "/" + unit + "." + key);
  std::string value;
  return std::getline(file, value) ? value : fallback;
}

void put(const std::string &unit, const std::string &key, const std::string &value) {
  std::ofstream(folder() + "/" + unit + "." + key) << value << "\n";
}

std::string loadState(const std::string &unit) {
  const char *units = getenv("MARVANE_SYSTEMD_UNIT_DIR");
  const bool inFolder = units && *units && std::filesystem::exists(std::string(units) + "/" + unit);
  return get(unit, "LoadState", inFolder ? "loaded" : "not-found");
}

} // namespace

int main(int argc, char **argv) {
  std::ofstream log(folder() + "/calls.log", std::ios::app);
  for (int i = 1; i < argc; ++i)
    log << (i > 1 ? " " : "") << argv[i];
  log << "\n";
  std::string verb = argc > 1 ? argv[1] : "";
  std::string unit = argc > 1 ? argv[argc - 1] : "";
  if (verb == "daemon-reload")
    return 0;
  if (verb == "show" && argc == 6) {
    std::string key = argv[3];
    if (key == "LoadState") {
      printf("%s\n", loadState(unit).c_str());
      return 0;
    }
    const char *fallback = key == "ActiveState" ? "inactive" : "disabled";
    printf("%s\n", get(unit, key, fallback).c_str());
    return 0;
  }
  if (loadState(unit) != "loaded")
    return 5;
  if (verb == "start")
    put(unit, "ActiveState", "active");
  else if (verb == "stop")
    put(unit, "ActiveState", "inactive");
  else if (verb == "mask")
    put(unit, "UnitFileState", "masked");
  else if (verb == "unmask")
    put(unit, "UnitFileState", "disabled");
  else if (verb == "enable")
    put(unit, "UnitFileState", "enabled");
  else
    return 1;
  return 0;
}
