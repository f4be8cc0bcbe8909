/*
 * Keeps a list of pointers to the live CUserInfo objects and writes a user's new name, images and
 * flags into each match. Constructors append the object and the destructor takes it out, so copies
 * held by value in lists are covered without help from their owners. A separate function looks for
 * the private drag format among those a data object offers.
 */
#include "CUserInfo.h"

#include <afxole.h>

#include <cstring>

CArray<CUserInfo *, CUserInfo *> &CUserInfo::entries() {
  // Built on first use, so a CUserInfo with static storage can register during start-up, and the
  // array is destroyed after that object.
  static CArray<CUserInfo *, CUserInfo *> s_entries;
  return s_entries;
}

const CArray<CUserInfo *, CUserInfo *> &CUserInfo::registry() { return entries(); }

CUserInfo::CUserInfo() { entries().Add(this); }

CUserInfo::CUserInfo(const CUserInfo &other)
    : m_strName(other.m_strName), m_nUserId(other.m_nUserId), m_nDeviceImage(other.m_nDeviceImage),
      m_nStatusOverlayImage(other.m_nStatusOverlayImage), m_nThirdImage(other.m_nThirdImage),
      m_nFourthImage(other.m_nFourthImage), m_nFlags(other.m_nFlags) {
  entries().Add(this);
}

// Leaves the registry alone: both objects were entered when constructed, and a second entry would
// outlive the destructor, which removes just one.
CUserInfo &CUserInfo::operator=(const CUserInfo &other) {
  m_strName = other.m_strName;
  m_nUserId = other.m_nUserId;
  m_nDeviceImage = other.m_nDeviceImage;
  m_nStatusOverlayImage = other.m_nStatusOverlayImage;
  m_nThirdImage = other.m_nThirdImage;
  m_nFourthImage = other.m_nFourthImage;
  m_nFlags = other.m_nFlags;
  return *this;
}

CUserInfo::~CUserInfo() {
  CArray<CUserInfo *, CUserInfo *> &all = entries();
  for (INT_PTR i = 0; i < all.GetSize(); ++i) {
    if (all[i] == this) {
      all.RemoveAt(i);
      return;
    }
  }
}

void CUserInfo::updateAll(int userId, const CString &name, int deviceImage, int statusOverlayImage, int thirdImage,
                          int fourthImage, int flags) {
  CArray<CUserInfo *, CUserInfo *> &all = entries();
  for (INT_PTR i = 0; i < all.GetSize(); ++i) {
    CUserInfo *each = all[i];
    // An id of -2 would match every group and every record not yet set, so callers pass a real
    // user's id.
    if (each->m_nUserId != userId)
      continue;
    each->m_strName = name;
    each->m_nDeviceImage = deviceImage;
    each->m_nStatusOverlayImage = statusOverlayImage;
    each->m_nThirdImage = thirdImage;
    each->m_nFourthImage = fourthImage;
    each->m_nFlags = flags;
  }
}

BOOL hasPrivateMessageFormat(COleDataObject *data, WORD *format) {
  if (!data) return FALSE;
  data->BeginEnumFormats();
  FORMATETC fe{};
  while (data->GetNextFormat(&fe)) {
    if (!data->IsDataAvailable(fe.cfFormat, &fe)) continue;
    char name[256] = {};
    // Predefined formats such as CF_TEXT have no registered name; the call returns 0 for them and
    // they are skipped.
    if (GetClipboardFormatNameA(fe.cfFormat, name, 255) <= 0) continue;
    if (strncmp(name, "MarvanePrivateMessages", 255) == 0) {
      if (format) *format = fe.cfFormat;
      return TRUE;
    }
  }
  return FALSE;
}
