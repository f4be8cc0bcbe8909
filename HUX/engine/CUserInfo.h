// One user (or group) as the client's windows show it. Every live record is entered in one
// process-wide registry, so that a presence change reaches every copy wherever it sits. Used
// on the user-interface thread only; the registry takes no lock.
#pragma once

#include <afx.h>
#include <afxcoll.h>

class CUserInfo {
public:
  CUserInfo();
  CUserInfo(const CUserInfo &other);
  CUserInfo &operator=(const CUserInfo &other);
  virtual ~CUserInfo();

  // Sets name, images and flags of every registered record of that user, in registry order.
  static void updateAll(int userId, const CString &name, int deviceImage, int statusOverlayImage, int thirdImage,
                        int fourthImage, int flags);
  // The registry as it stands (for tests and diagnostics).
  static const CArray<CUserInfo *, CUserInfo *> &registry();

  CString m_strName;
  int m_nUserId = -2; // -2: no user (a group, or not yet set)
  int m_nDeviceImage = -1;
  int m_nStatusOverlayImage = 0;
  int m_nThirdImage = -1;
  int m_nFourthImage = -1;
  int m_nFlags = 0; // 0x88: not yet authenticated

private:
  static CArray<CUserInfo *, CUserInfo *> &entries();
};

typedef CList<CUserInfo, const CUserInfo &> CUserInfoList;

class COleDataObject;
// 1 when a dropped data object offers the client's private drag format (an available format
// registered as "MarvanePrivateMessages", in the object's order); its id goes to *format.
BOOL hasPrivateMessageFormat(COleDataObject *data, WORD *format = nullptr);
