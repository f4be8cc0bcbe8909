// A middleware service for tests that ignores every callback: tests derive from it and
// override only what they watch.
#pragma once

#include "LUM_VREN_CService.h"

namespace testsupport {

class QuietService : public LUM_VREN_CService {
public:
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {}
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid, LUM_VREN_EServiceIds, LUM_CMessage &, bool) override {}
  void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &, LUM_CArray<LUM_VREN_TFtFileInfo> &,
                             bool, int, LUM_CMessage &) override {}
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                            LUM_VREN_EFtStatus, float, int &) override {}
};

} // namespace testsupport
