// The pen-ink platform of the window layer: strokes written with the pointer (the mouse, or a
// pen or tablet, which the display delivers as pointer input) in a window, drawn there as they
// are written, kept in an ink object, measured and drawn by a renderer. COM-shaped objects,
// made by class id through InkCreateInstance:
//   the ink collector: collects in one window while enabled and reports each stroke to its
//     event sinks (on the window's thread, from the window's own messages);
//   the ink object: the strokes (in pixels of the collecting window);
//   the recognizer collection: empty, since this system has no handwriting recognizer.
// The collector draws solid black strokes 2 pixels wide over whatever the window paints.
#pragma once

#include "objbase.h"
#include "win32_gdi.h"
#include "win32_ui.h"

// The sink of a collector's events; the collector holds no reference to it.
struct IInkCollectorEvents : IUnknown {
  // A stroke was added to the ink object.
  STDMETHOD(Stroke)() = 0;
  // The pen (or the mouse button) went down in the window, or came up.
  STDMETHOD(CursorButtonDown)() = 0;
  STDMETHOD(CursorButtonUp)() = 0;
  // The pen left the window in the middle of a stroke (capture lost): the stroke ends there.
  STDMETHOD(CursorOutOfRange)() = 0;

protected:
  ~IInkCollectorEvents() = default;
};
COM_DECLARE_IID(IInkCollectorEvents, 0x11A583F2, 0x712D, 0x4FEA, 0xAB, 0xCF, 0xAB, 0x4A, 0xF3, 0x8E, 0xA0, 0x6B);

// The strokes.
struct IInkStrokes : IUnknown {
  STDMETHOD(GetCount)(long *count) = 0;
  STDMETHOD(DeleteStrokes)() = 0;
  // Points of one stroke, in window pixels.
  STDMETHOD(GetStroke)(long index, long *pointCount, const POINT **points) = 0;

protected:
  ~IInkStrokes() = default;
};
COM_DECLARE_IID(IInkStrokes, 0x9D398FA0, 0xC4E2, 0x4FCD, 0x99, 0x73, 0x97, 0x5C, 0xAA, 0xF4, 0x7E, 0xA6);

// Measures and draws strokes.
struct IInkRenderer : IUnknown {
  // The pixels the strokes cover; S_FALSE and an empty box without strokes.
  STDMETHOD(GetBoundingBox)(IInkStrokes *ink, RECT *box) = 0;
  // Draws the strokes into the device context, offset by (dx, dy).
  STDMETHOD(Draw)(HDC dc, IInkStrokes *ink, int dx, int dy) = 0;

protected:
  ~IInkRenderer() = default;
};
COM_DECLARE_IID(IInkRenderer, 0x6D2E9B0E, 0x5E4B, 0x4C5F, 0x9A, 0x61, 0x0B, 0x8E, 0x3F, 0x27, 0xD1, 0x44);

struct IInkCollector : IUnknown {
  STDMETHOD(Advise)(IInkCollectorEvents *sink, DWORD *cookie) = 0;
  STDMETHOD(Unadvise)(DWORD cookie) = 0;
  // The ink object new strokes go to (the collector holds a reference).
  STDMETHOD(PutInk)(IInkStrokes *ink) = 0;
  STDMETHOD(PutWindow)(HWND window) = 0;
  // While enabled, the window's pointer input becomes strokes.
  STDMETHOD(PutEnabled)(BOOL enabled) = 0;
  STDMETHOD(GetRenderer)(IInkRenderer **renderer) = 0;

protected:
  ~IInkCollector() = default;
};
COM_DECLARE_IID(IInkCollector, 0xF0F060B5, 0x8B1F, 0x4A7C, 0x89, 0xEC, 0x88, 0x06, 0x92, 0x58, 0x8A, 0x4F);

// The handwriting recognizers: none here (Item answers E_INVALIDARG).
struct IInkRecognizers : IUnknown {
  STDMETHOD(GetCount)(long *count) = 0;
  STDMETHOD(Item)(long index, IUnknown **recognizer) = 0;

protected:
  ~IInkRecognizers() = default;
};
COM_DECLARE_IID(IInkRecognizers, 0x9CCC4F12, 0xB0B7, 0x4A8B, 0xBF, 0x58, 0x4A, 0xEC, 0xA4, 0xE8, 0xCE, 0xFD);

inline constexpr CLSID CLSID_InkCollector = {0x43FB1553, 0xAD74, 0x4EE8, {0x88, 0xE4, 0x3E, 0x6D, 0xAA, 0xC9, 0x15, 0xDB}};
inline constexpr CLSID CLSID_InkRecognizers = {0x9FD4E808, 0xF6E6, 0x4E65, {0x98, 0xD3, 0xAA, 0x39, 0x05, 0x4C, 0x12, 0x55}};
inline constexpr CLSID CLSID_InkStrokes = {0x937C1A34, 0x151D, 0x4610, {0x9C, 0xA6, 0xA8, 0xCC, 0x9B, 0xDB, 0x5D, 0x83}};

// One of the three objects by class id; REGDB_E_CLASSNOTREG for another id.
HRESULT InkCreateInstance(REFCLSID clsid, REFIID iid, void **object);
// Whether the display has a pen or tablet device.
bool InkPenDevicePresent();
