// Prints what the base library sees of this machine: the Windows version the system
// branches on, names, folders, memory load, a fresh device id and the local time.
#include <cstdio>

#include "LUM_CString.h"
#include "LUM_CSystem.h"
#include "LUM_CTime.h"
#include "LUM_CUid.h"

namespace {
void line(const char *label, const LUM_CString &value) { std::printf("%-22s %s\n", label, (const char *)value); }
void line(const char *label, int value) { std::printf("%-22s %d\n", label, value); }
} // namespace

int main() {
  line("isWin98OrME", LUM_CSystem::isWin98OrME());
  line("isWin2K", LUM_CSystem::isWin2K());
  line("isWinXP", LUM_CSystem::isWinXP());
  line("isWinXPHome", LUM_CSystem::isWinXPHome());
  line("isWinXPSp1Later", LUM_CSystem::isWinXPSp1Later());
  line("isWinXPSp2Later", LUM_CSystem::isWinXPSp2Later());
  line("device name", LUM_CSystem::deviceName());
  line("login name", LUM_CSystem::loginName());
  line("documents folder", LUM_CSystem::systemDocDir());
  line("temporary folder", LUM_CSystem::systemTempDir());
  line("memory load (%)", LUM_CSystem::getMemoryPercentUsage());
  LUM_CUid uid;
  if (uid.generate() == 0)
    line("new UID", uid);
  else
    line("new UID", LUM_CString("(no random numbers)"));
  line("local time", LUM_CString(LUM_CTime::GetCurrentTime()));
  return 0;
}
