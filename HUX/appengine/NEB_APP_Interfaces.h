// The desktop client's automation interfaces: the object that tools on the same computer reach
// (NEB_IApplication), the callback a tool registers (NEB_IApplicationListener) and the object's
// event interface, which tools may advise on and which never fires.
#pragma once

#include "com_types.h"
#include "com_unknown.h"

#include "LUM_MMS_Types.h"
#include "LUM_VREN_Defs.h"

// {81bf1f8c-da30-4c1e-870d-75c32c293aa0}
inline constexpr CLSID CLSID_NEB_CApplication = {
    0x81bf1f8c, 0xda30, 0x4c1e, {0x87, 0x0d, 0x75, 0xc3, 0x2c, 0x29, 0x3a, 0xa0}};
// {3fcee5e4-b73a-4bea-96a0-05e075af5283}
inline constexpr GUID APPID_NEB_APP = {0x3fcee5e4, 0xb73a, 0x4bea, {0x96, 0xa0, 0x05, 0xe0, 0x75, 0xaf, 0x52, 0x83}};
// {9b7ad9a4-a635-4a93-8278-8b9ca5883091}
inline constexpr GUID LIBID_NEB_APPLib = {0x9b7ad9a4, 0xa635, 0x4a93, {0x82, 0x78, 0x8b, 0x9c, 0xa5, 0x88, 0x30, 0x91}};

// Every call comes on the automation sink's worker thread. The record and the texts are valid
// only during the call.
struct NEB_IApplicationListener : IUnknown {
  STDMETHOD(onMemberUpdate)(LUM_MMS_TUserInfo *pMember) = 0; // 3
  STDMETHOD(onMessage)(unsigned int hPeer, char bLocal, LPWSTR pSourceTool, LPWSTR pTargetTool, int nSize,
                       unsigned char *pData) = 0; // 4
  STDMETHOD(onFiles)(unsigned int hPeer, char bFlag, LPWSTR pSourceTool, LPWSTR pTargetTool, unsigned int hTransfer,
                     LPWSTR pFileName, unsigned int nFileSize, int nReserved, int nSize, unsigned char *pData) = 0; // 5
  STDMETHOD(onFileControl)(unsigned int hTransfer, unsigned int hPeer, char bFlag, LPWSTR pFirstName,
                           LPWSTR pSecondName, LUM_VREN_EFtStatus eStatus, float fDone) = 0; // 6

protected:
  ~NEB_IApplicationListener() = default;
};
COM_DECLARE_IID(NEB_IApplicationListener, 0xA1A8E9CC, 0xED55, 0x4AE3, 0x9E, 0x88, 0x11, 0x91, 0xBB, 0xA3, 0xF9, 0x45);

struct NEB_IApplication : IUnknown {
  STDMETHOD(getVersion)(int *pMajor, int *pMinor) = 0;                                    // 3
  STDMETHOD(postCommand)(int nCommand, int nValues, int *pValues) = 0;                    // 4
  // The caller frees the block with CoTaskMemFree.
  STDMETHOD(getMembers)(int *pCount, LUM_MMS_TUserInfo **ppMembers) = 0;                  // 5
  STDMETHOD(registerTool)(LPWSTR pName, NEB_IApplicationListener *pListener, int nFirst, int nSecond,
                          int *pToolId) = 0;                                              // 6
  STDMETHOD(unregisterTool)(int nToolId) = 0;                                             // 7
  STDMETHOD(sendMessage)(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, int nSize,
                         unsigned char *pData) = 0;                                       // 8
  STDMETHOD(sendFiles)(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, LPWSTR pFilePath, int nSize,
                       unsigned char *pData, unsigned int *phTransfer) = 0;               // 9
  STDMETHOD(fileControl)(int nToolId, unsigned int hTransfer, unsigned int hSecond, LUM_VREN_EFtControlCodes eCode,
                         int *pResult) = 0;                                               // 10

protected:
  ~NEB_IApplication() = default;
};
COM_DECLARE_IID(NEB_IApplication, 0x44FC5B57, 0xA9F1, 0x4C6F, 0x84, 0x9A, 0x6B, 0x05, 0x4D, 0xB5, 0x54, 0x9D);

struct _NEB_IApplicationEvents : IUnknown {
protected:
  ~_NEB_IApplicationEvents() = default;
};
COM_DECLARE_IID(_NEB_IApplicationEvents, 0x05CDFAD0, 0xC871, 0x40D2, 0x90, 0x7D, 0xAC, 0x91, 0xE5, 0xBB, 0xE0, 0x8B);
