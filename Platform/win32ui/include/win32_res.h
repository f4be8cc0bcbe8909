// Resources compiled into a module by marvane-rc, the library loader over dlopen, and
// version information read from a file's resource section.
#pragma once

#include "win32_dlg.h"
#include "win32_ui.h"

#include <functional>

typedef struct HRSRC__ *HRSRC;
typedef int (*FARPROC)();

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINIT MAKEINTRESOURCE(240)

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000u
#define LR_LOADFROMFILE 0x0010u
#define LR_DEFAULTSIZE 0x0040u
#define LR_SHARED 0x8000u

HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);
// Names match in any case; "x.dll" finds x.dll, x.so or libx.so in the program's folder.
// "uxtheme.dll" is absent (the classic look runs); "msimg32.dll" is the layer itself.
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD lang);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD lang);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC res);
BOOL FreeResource(HGLOBAL data);

// Copies the string, always terminated within the buffer; max 0 (wide form) stores a
// pointer to the read-only text in the buffer and answers its length.
int LoadStringA(HINSTANCE inst, UINT id, LPSTR buffer, int max);
int LoadStringW(HINSTANCE inst, UINT id, LPWSTR buffer, int max);
HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name);
HBITMAP LoadBitmapW(HINSTANCE inst, LPCWSTR name);
HANDLE LoadImageA(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags);
HANDLE LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD len, LPVOID data);
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD len, LPVOID data);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID *buffer, UINT *len);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID *buffer, UINT *len);

namespace win32ui {
// A module that a layer of ours answers in place of a library file: LoadLibrary and
// GetModuleHandle of "name" or "name.dll" (any case) find it, FreeLibrary keeps it, and
// GetProcAddress asks the resolver with the name or the ordinal (MAKEINTRESOURCE) it was
// given; a null answer is ERROR_PROC_NOT_FOUND. A second registration of a name is ignored.
using ModuleResolver = std::function<FARPROC(LPCSTR nameOrOrdinal)>;
void registerBuiltinModule(const char *name, ModuleResolver resolve);
// The resource section of a module file image (for tests of damaged files): the block's
// bytes, or false with ERROR_BAD_EXE_FORMAT / ERROR_RESOURCE_DATA_NOT_FOUND.
bool resourceSectionOf(const void *fileImage, size_t size, const void **block, size_t *blockSize);
// Looks a resource up in a block of marvane-rc's layout; false when the block is damaged
// or holds no such resource.
bool findInBlock(const void *block, size_t size, const void *type, const void *name, bool wide, const void **data,
                 size_t *dataSize);
} // namespace win32ui

#define ERROR_BAD_EXE_FORMAT 193L

#ifdef UNICODE
#define GetModuleHandle GetModuleHandleW
#define LoadLibrary LoadLibraryW
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define LoadString LoadStringW
#define LoadBitmap LoadBitmapW
#define LoadImage LoadImageW
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW
#else
#define GetModuleHandle GetModuleHandleA
#define LoadLibrary LoadLibraryA
#define FindResource FindResourceA
#define FindResourceEx FindResourceExA
#define LoadString LoadStringA
#define LoadBitmap LoadBitmapA
#define LoadImage LoadImageA
#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA
#endif
