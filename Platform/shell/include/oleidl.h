// Data transfer and drag-and-drop interfaces: data objects, streams and drop targets, in their
// COM method order, with the calls that register a window's drop target.
#pragma once

#include "com_interfaces.h"
#include "windows.h"
#include "win32_ctl.h"
#include "win32_res.h"
#include "win32_ui.h"

#include <map>
#include <string>
#include <vector>

typedef WORD CLIPFORMAT;

#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16

#define DVASPECT_CONTENT 1

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u
typedef DWORD DROPEFFECT;

#define DV_E_FORMATETC ((HRESULT)0x80040064)
#define DV_E_TYMED ((HRESULT)0x80040069)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070)

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STREAM 2

struct DVTARGETDEVICE;
typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE *ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

struct ISequentialStream : IUnknown {
  STDMETHOD(Read)(void *pv, ULONG cb, ULONG *pcbRead) = 0;
  STDMETHOD(Write)(const void *pv, ULONG cb, ULONG *pcbWritten) = 0;

protected:
  ~ISequentialStream() = default;
};
COM_DECLARE_IID(ISequentialStream, 0x0c733a30, 0x2a1c, 0x11ce, 0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d);

struct IStream : ISequentialStream {
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) = 0;
  STDMETHOD(SetSize)(ULARGE_INTEGER newSize) = 0;
  STDMETHOD(CopyTo)(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten) = 0;
  STDMETHOD(Commit)(DWORD flags) = 0;
  STDMETHOD(Revert)() = 0;
  STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  STDMETHOD(Stat)(STATSTG *pstatstg, DWORD flags) = 0;
  STDMETHOD(Clone)(IStream **ppstm) = 0;

protected:
  ~IStream() = default;
};
typedef IStream *LPSTREAM;
COM_DECLARE_IID(IStream, 0x0000000c, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

typedef struct tagSTGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream *pstm;
  };
  IUnknown *pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

struct IEnumFORMATETC : IUnknown {
  STDMETHOD(Next)(ULONG celt, FORMATETC *rgelt, ULONG *pceltFetched) = 0;
  STDMETHOD(Skip)(ULONG celt) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumFORMATETC **ppenum) = 0;

protected:
  ~IEnumFORMATETC() = default;
};
COM_DECLARE_IID(IEnumFORMATETC, 0x00000103, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

#define DATADIR_GET 1
#define DATADIR_SET 2

struct IAdviseSink;
struct IEnumSTATDATA;
struct IDataObject : IUnknown {
  STDMETHOD(GetData)(FORMATETC *format, STGMEDIUM *medium) = 0;
  STDMETHOD(GetDataHere)(FORMATETC *format, STGMEDIUM *medium) = 0;
  STDMETHOD(QueryGetData)(FORMATETC *format) = 0;
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC *in, FORMATETC *out) = 0;
  STDMETHOD(SetData)(FORMATETC *format, STGMEDIUM *medium, BOOL release) = 0;
  STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC **ppenum) = 0;
  STDMETHOD(DAdvise)(FORMATETC *format, DWORD advf, IAdviseSink *sink, DWORD *connection) = 0;
  STDMETHOD(DUnadvise)(DWORD connection) = 0;
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA **ppenum) = 0;

protected:
  ~IDataObject() = default;
};
typedef IDataObject *LPDATAOBJECT;
COM_DECLARE_IID(IDataObject, 0x0000010e, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The point of a drag is in screen coordinates.
typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL;

struct IDropTarget : IUnknown {
  STDMETHOD(DragEnter)(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) = 0;
  STDMETHOD(DragOver)(DWORD keyState, POINTL pt, DWORD *effect) = 0;
  STDMETHOD(DragLeave)() = 0;
  STDMETHOD(Drop)(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) = 0;

protected:
  ~IDropTarget() = default;
};
typedef IDropTarget *LPDROPTARGET;
COM_DECLARE_IID(IDropTarget, 0x00000122, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
// The window keeps a reference to its drop target until RevokeDragDrop or its destruction.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget *target);
HRESULT RevokeDragDrop(HWND hwnd);
void ReleaseStgMedium(STGMEDIUM *medium);
// A stream over global memory (null: a new, empty block); deleteOnRelease frees the block
// with the stream's last reference.
HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream **stream);
HRESULT GetHGlobalFromStream(IStream *stream, HGLOBAL *mem);

namespace shell {
// What a drag from outside the program carries: files (CF_HDROP) and formats as bytes (given
// to readers as global memory or as a stream).
struct DragData {
  std::vector<std::u16string> files;
  std::map<UINT, std::vector<BYTE>> formats;
};
// A data object holding these (one reference, the caller's).
IDataObject *createDataObject(const DragData &data);

// A drag coming in from outside the program, as the display delivers it: each call finds the
// window under the screen point, then its drop target (RegisterDragDrop) or the nearest
// window that accepts files (WS_EX_ACCEPTFILES, which gets WM_DROPFILES on a drop of files).
// Each answers the drop effect the target gave, limited to the allowed effects.
class ExternalDrag {
public:
  ExternalDrag(IDataObject *data, DWORD allowedEffects);
  ~ExternalDrag(); // leaves a target the drag is still over
  ExternalDrag(const ExternalDrag &) = delete;
  ExternalDrag &operator=(const ExternalDrag &) = delete;
  DWORD enter(POINT screenPt, DWORD keyState);
  DWORD over(POINT screenPt, DWORD keyState);
  DWORD drop(POINT screenPt, DWORD keyState);
  void leave();

private:
  DWORD moveTo(POINT screenPt, DWORD keyState, bool dropping);
  IDataObject *data_;
  DWORD allowed_;
  HWND window_ = nullptr;         // the window whose target the drag is over
  IDropTarget *target_ = nullptr; // its drop target, held while over it
  bool acceptsFiles_ = false;
  DWORD lastEffect_ = DROPEFFECT_NONE; // what the target answered last
};
} // namespace shell
