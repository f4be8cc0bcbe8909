// Access to the wireless adapter's 802.11 settings through the protocol driver's control
// device: bind the handle to one adapter, then query and set its object identifiers. Used by
// the card-control thread alone, so it has no lock.
#pragma once

#include "win32_device.h"

#include <windows.h>

// The wireless adapter found by IsNicPresent; the strings are new[]-allocated and belong to
// the caller.
struct SNdisAdapterInfo {
  int nBindingIndex = 0;
  WCHAR *pwszDeviceName = nullptr;
  WCHAR *pwszDescription = nullptr;
};

// One entry of the binding list EnumerateDevices hands out.
struct SNdisBinding {
  ULONG_PTR nUnused;
  WCHAR *pwszDeviceName;
  WCHAR *pwszDescription;
};

class NEB_CNdis {
public:
  enum : int { MaxBindings = 48 };

  NEB_CNdis();
  virtual ~NEB_CNdis();
  NEB_CNdis(const NEB_CNdis &) = delete;
  NEB_CNdis &operator=(const NEB_CNdis &) = delete;

  bool OpenNdisDevice();
  BOOL CloseNdisDevice();
  // The list has MaxBindings entries; free it with FreeDeviceList.
  HRESULT EnumerateDevices(SNdisBinding *&pList, int &nCount);
  static void FreeDeviceList(SNdisBinding *pList, int nCount);
  HRESULT OpenAdapter(LPCWSTR pwszDeviceName);
  HRESULT GetNetworkMode(int &nMode);
  HRESULT SetNetworkMode(int nMode);
  HRESULT GetSsid(BYTE *pSsid, DWORD &nLength);
  HRESULT SetSsid(const BYTE *pSsid, DWORD nLength);
  HRESULT Disassociate();
  HRESULT GetWepStatus(int &nStatus);
  HRESULT SetWepStatus(int nStatus);
  HRESULT AddWEP(const char *pszKey, unsigned int nKeyIndex, int bKeyIsHex);
  HRESULT SetAuthenticationMode(int nMode, DWORD &nError);
  HRESULT GetMediaConnectStatus(int &nState, DWORD &nCode);
  bool IsNicPresent(SNdisAdapterInfo &info);

  bool IsOpen() const { return m_bOpened != 0; }

private:
  HRESULT queryValue(DWORD oid, DWORD &value, DWORD *pCode);
  HRESULT setValue(DWORD oid, const BYTE *pValue, DWORD nValueSize, DWORD nBufferSize, DWORD *pError);
  bool control(DWORD code, void *pIn, DWORD nIn, void *pOut, DWORD nOut, DWORD *pReturned);

  HANDLE m_hDevice;
  const char *m_pszDevicePath;
  int m_bOpened;
};
