// One IPv4 address with its subnet mask, both as dotted text. Each field may be absent,
// so that a caller can tell a value that was never reported from an empty one.
#pragma once

#include <memory>

#include "LUM_CString.h"

enum {
  NEB_CIPAddress_FIELD_ABSENT = 601,
  NEB_CIPAddress_NO_MEMORY = 602
};

class NEB_CIPAddress {
public:
  NEB_CIPAddress();
  NEB_CIPAddress(const NEB_CIPAddress &other);
  virtual ~NEB_CIPAddress();
  // Copies the fields present in other; fields absent there are left as they are.
  NEB_CIPAddress &operator=(const NEB_CIPAddress &other);

  int getIpAddress(LUM_CString &out) const;
  int getSubNetMask(LUM_CString &out) const;
  int setIpAddress(const LUM_CString &value);
  int setSubNetMask(const LUM_CString &value);

private:
  std::unique_ptr<LUM_CString> m_pIpAddress;
  std::unique_ptr<LUM_CString> m_pSubNetMask;
};
