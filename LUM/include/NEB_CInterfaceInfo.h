// Picks candidate interfaces for a private network (an Ethernet adapter with one address
// and no gateway) or for the public side (one with a gateway), and looks up an adapter's
// connection name and description in the registry.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"

struct NEB_CInterfaceName {
  LUM_CString m_description;
  LUM_CString m_name; // the adapter's identifier name
};

struct NEB_CInterfaceInfoStruct {
  LUM_CString m_description;
  LUM_CString m_name;
  LUM_CString m_ipAddress; // dotted text
};

enum {
  NEB_CInterfaceInfo_NO_NAME = 611,
  NEB_CInterfaceInfo_NO_DESCRIPTION = 613
};

class NEB_CInterfaceInfo {
public:
  static int getPossiblePrivateInterfaces(LUM_CArray<NEB_CInterfaceInfoStruct> &out);
  static int getPossiblePublicInterfaces(LUM_CArray<NEB_CInterfaceName> &out);
  static int getInterfaceName(LUM_CString adapterName, LUM_CString &out);
  static int getInterfaceDescription(LUM_CString adapterName, LUM_CString &out);
  static bool defaultGateWayPresentOnAnyInterface();
};
