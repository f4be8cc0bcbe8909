// Turns the platform's IP Helper queries into the network records: the adapters one by
// one into NEB_CAdapterInfo, the machine-wide parameters into NEB_CSystemIPInfo.
#pragma once

#include <vector>

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "NEB_CAdapterInfo.h"
#include "NEB_CIPAddress.h"
#include "NEB_CSystemIPInfo.h"
#include "win32_iphlp.h"

enum {
  NEB_CIPHelper_QUERY_FAILED = 611,
  NEB_CIPHelper_UNEXPECTED_ANSWER = 612,
  NEB_CIPHelper_NO_LIST = 613,
  NEB_CIPHelper_NO_MORE_ADAPTERS = 614,
  NEB_CIPHelper_NOT_SUPPORTED = 615
};

class NEB_CIPHelper {
public:
  NEB_CIPHelper();
  virtual ~NEB_CIPHelper();
  // Two helpers would share one adapter list; the system never copies them.
  NEB_CIPHelper(const NEB_CIPHelper &) = delete;
  NEB_CIPHelper &operator=(const NEB_CIPHelper &) = delete;

  int GetFirstAdapter(NEB_CAdapterInfo &info);
  int GetNextAdapter(NEB_CAdapterInfo &info);
  int GetSystemIP(NEB_CSystemIPInfo &info);

private:
  int GetIPList(const IP_ADDR_STRING *list, LUM_CArray<NEB_CIPAddress> &out);
  LUM_CString GetTimeAsString(long time);
  int GetCurrentAdapterInfo(NEB_CAdapterInfo &info);

  std::vector<BYTE> m_adapterList; // empty before the first GetFirstAdapter
  PIP_ADAPTER_INFO m_pCurrentAdapter;
};
