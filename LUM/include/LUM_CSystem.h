// Static queries about the machine and the operating system. The handheld build has
// only the queries that both platforms answer.
#pragma once

#include <windows.h>

#include "LUM_CObject.h"
#include "LUM_CString.h"

class LUM_CSystem : public LUM_CObject {
public:
  virtual ~LUM_CSystem();

  // A relative due time in 100-nanosecond units (negative) for waitable timers.
  static _LUM_int64 msTo64bitWaitTime(int milliseconds);
  static LUM_CString systemDocDir();
  static LUM_CString systemTempDir();
  static int getMemoryPercentUsage();
  static LUM_CString getLastErrorMessage();
  static LUM_CString getLastSocketErrorMessage();

#ifndef MARVANE_HANDHELD
  static LUM_CString deviceName();
  static LUM_CString loginName();
  static int isWin98OrME();
  static int isWin2K();
  static int isWinXP();
  static int isWinXPHome();
  static int isWinXPSp1Later();
  static int isWinXPSp2Later();
  // drive as "C:", without the backslash.
  static int isFAT32(const LUM_CString &drive);
  static int isNTFS(const LUM_CString &drive);
  static LUM_CString windowsSystemDir();
  static void sendWindowCloseCommand(HWND window);
#endif
};
