// Drag and drop in the class layer: a window's drop target, whose virtual handlers hear the
// drag in client coordinates, and the data object they read.
#pragma once

#include "afxwin.h"
#include "oleidl.h"
#include "shellapi.h"

BOOL AfxOleInit();

class COleDataObject {
public:
  COleDataObject() = default;
  ~COleDataObject();
  COleDataObject(const COleDataObject &) = delete;
  COleDataObject &operator=(const COleDataObject &) = delete;
  void Attach(LPDATAOBJECT data, BOOL autoRelease = TRUE);
  LPDATAOBJECT Detach();
  void Release();
  LPDATAOBJECT GetIDataObject(BOOL addRef);
  BOOL IsDataAvailable(CLIPFORMAT format, LPFORMATETC formatEtc = nullptr);
  // The medium the data object gives (the caller releases it with ReleaseStgMedium).
  BOOL GetData(CLIPFORMAT format, LPSTGMEDIUM medium, LPFORMATETC formatEtc = nullptr);
  // The data as global memory, also when it comes as a stream (the caller frees it).
  HGLOBAL GetGlobalData(CLIPFORMAT format, LPFORMATETC formatEtc = nullptr);
  void BeginEnumFormats();
  BOOL GetNextFormat(LPFORMATETC formatEtc);

private:
  LPDATAOBJECT m_lpDataObject = nullptr;
  BOOL m_bAutoRelease = TRUE;
  IEnumFORMATETC *m_lpEnumerator = nullptr;
};

class COleDropTarget : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropTarget)
public:
  COleDropTarget();
  ~COleDropTarget() override;
  // The target serves one window until Revoke or the window's destruction.
  BOOL Register(CWnd *wnd);
  virtual void Revoke();

  virtual DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point);
  virtual BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point);
  // (DROPEFFECT)-1: not handled here, OnDrop runs.
  virtual DROPEFFECT OnDropEx(CWnd *wnd, COleDataObject *data, DROPEFFECT defaultEffect, DROPEFFECT effects,
                              CPoint point);
  virtual void OnDragLeave(CWnd *wnd);
  virtual DROPEFFECT OnDragScroll(CWnd *wnd, DWORD keyState, CPoint point);

  HWND m_hWnd = nullptr;

private:
  class Sink;
  Sink *m_sink;
  friend class Sink;
};
