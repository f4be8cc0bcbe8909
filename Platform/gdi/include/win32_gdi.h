// Our GDI: device contexts, bitmaps, pens, brushes, fonts, regions and raster operations,
// drawing into 32-bit images. One logical inch is 96 pixels; nothing is antialiased.
// Narrow (A) and wide (W) forms live side by side; narrow text is UTF-8.
#pragma once

#include <string>

#include "win32_types.h"

typedef int *LPINT;
// Each handle points to its own incomplete struct, so passing an HPEN where an HBRUSH is wanted
// fails to compile. All of them turn into HGDIOBJ without a cast, but in C++ the way back, as from
// SelectObject, needs one. Callers must treat the value as opaque and never dereference it.
typedef struct HDC__ *HDC;
typedef void *HGDIOBJ;
typedef struct HBITMAP__ *HBITMAP;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HPEN__ *HPEN;
typedef struct HFONT__ *HFONT;
typedef struct HRGN__ *HRGN;
typedef struct HICON__ *HICON;
// The same type as HICON, so the icon functions accept cursors too. What tells the two apart is
// the fIcon flag kept with the image, not the handle type.
typedef HICON HCURSOR;
typedef struct HPALETTE__ *HPALETTE;

// A plain colour has a zero top byte, so this value can't collide with one, not even with white
// (0x00FFFFFF).
#define CLR_INVALID 0xFFFFFFFFu
// A COLORREF is laid out as 0x00BBGGRR: for 0x00332211 the three macros give 0x11, 0x22 and 0x33.
// Qt's QRgb has red and blue the other way round, so a value can't pass between the two without
// conversion.
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// Raster operations (ternary: pattern, source, destination).
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 are a truth table. The bit number is pattern * 4 + source * 2 + destination. 0xEE
// has only bits 0 and 4 clear, the two cases where source and destination are both 0, so the
// result is source OR destination.
#define SRCPAINT 0x00EE0086u
// 0x88 sets bits 3 and 7, where source and destination are both 1. With a mask as source, white
// keeps the destination and black clears it.
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
// 0x44 sets bits 2 and 6: source AND NOT destination.
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
// 0xBB clears only bits 2 and 6, where the source is 1 and the destination 0: NOT source OR
// destination.
#define MERGEPAINT 0x00BB0226u
// 0xF0 sets bits 4 to 7, which depend on the pattern alone. Operations like this one need no
// source DC, so PatBlt can use them.
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
// Moves the truth table of back from bits 16-23 up to 24-31 and keeps fore whole.
// MAKEROP4(SRCCOPY, PATCOPY) gives 0xF0CC0020. MaskBlt applies fore where the mask is 1 and back
// where it is 0.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000u) | (fore))

// Binary raster operations for pens and brushes.
#define R2_BLACK 1
// A code minus one is a four-bit truth table, with bit number pen * 2 + destination. Here 2 - 1 =
// 0001, set only when both are 0: NOT (pen OR destination). R2_COPYPEN is 13 - 1 = 1100, which
// follows the pen alone.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
// Drawing the same shape twice restores what was there: 0x33 XOR 0xFF is 0xCC, and 0xCC XOR 0xFF
// is 0x33 again. Rubber-band lines rely on this.
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define TRANSPARENT 1
#define OPAQUE 2
// The two modes differ where an outline crosses itself. The middle of a five-pointed star drawn in
// one stroke is wound twice: ALTERNATE leaves it empty as an even count, WINDING fills it.
#define ALTERNATE 1
#define WINDING 2

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// Stock indices have gaps: 9 and 15 carry no name here, so code that walks the range must cope
// with indices that name no object.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// The colour of this brush and of DC_PEN belongs to the DC, set by SetDCBrushColor and
// SetDCPenColor, so the same handle can paint differently in two DCs.
#define DC_BRUSH 18
#define DC_PEN 19

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_EXTPEN 11
#define OBJ_MEMDC 10

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// An extended pen style packs four fields, each with its own mask. PS_GEOMETRIC | PS_JOIN_MITER |
// PS_ENDCAP_FLAT | PS_DASH is 0x00012201, and masking it with PS_STYLE_MASK gives 1, PS_DASH.
// Solid, round and cosmetic are all 0, so test them by masking and comparing, not with a plain
// AND.
#define PS_STYLE_MASK 0x0000000Fu
#define PS_ENDCAP_ROUND 0x00000000u
#define PS_ENDCAP_SQUARE 0x00000100u
#define PS_ENDCAP_FLAT 0x00000200u
#define PS_ENDCAP_MASK 0x00000F00u
#define PS_JOIN_ROUND 0x00000000u
#define PS_JOIN_BEVEL 0x00001000u
#define PS_JOIN_MITER 0x00002000u
#define PS_JOIN_MASK 0x0000F000u
#define PS_COSMETIC 0x00000000u
#define PS_GEOMETRIC 0x00010000u
#define PS_TYPE_MASK 0x000F0000u

// Brushes.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// The width is a POINT, of which only x counts.
typedef struct tagLOGPEN { UINT lopnStyle; POINT lopnWidth; COLORREF lopnColor; } LOGPEN;
// lbHatch is as wide as a pointer because its meaning follows lbStyle: an HS_ value for
// BS_HATCHED, a bitmap handle for BS_PATTERN.
typedef struct tagLOGBRUSH { UINT lbStyle; COLORREF lbColor; ULONG_PTR lbHatch; } LOGBRUSH;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP;

#pragma pack(push, 2)
// The packing makes this match the 14 bytes on disk: 2 + 4 + 2 + 2 + 4. With natural alignment
// bfSize would move from offset 2 to 4 and the struct would grow to 16 bytes. The .bmp reader
// depends on the same layout, taking bfOffBits at offset 10 and the next header at 14.
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // The sign carries the row order: positive means the bottom row is stored first, negative the
  // top row. In an icon image the height covers colour and mask rows together, so a 32-pixel icon
  // says 64.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // Zero means a full table at 8 bits a pixel or less, such as 256 entries at 8 bits.
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;
// Blue comes first, the reverse of a COLORREF. Read as a little-endian 32-bit number an entry is
// 0x00RRGGBB.
typedef struct tagRGBQUAD { BYTE rgbBlue; BYTE rgbGreen; BYTE rgbRed; BYTE rgbReserved; } RGBQUAD;
// bmiColors is declared with one entry but stands for the whole table, so sizeof is too small for
// palettes. An 8-bit image with a full table needs 40 + 256 * 4 = 1064 bytes.
typedef struct tagBITMAPINFO { BITMAPINFOHEADER bmiHeader; RGBQUAD bmiColors[1]; } BITMAPINFO;
#define BI_RGB 0
// The channel positions are given by three 32-bit masks, which follow a 40-byte header directly.
// The DIB reader takes this form at 32 bits a pixel only.
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0

// Fonts.
#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
  // To get a point size, pass the negated em in pixels: 12 points at 96 pixels an inch is
  // -MulDiv(12, 96, 72) = -16.
  LONG lfHeight;
  LONG lfWidth;
  // Angles count tenths of a degree, so 900 runs the text straight up.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The 32 units include the terminating zero. In this narrow form they are UTF-8 bytes, so a face
  // name with accented letters fits fewer characters than in LOGFONTW.
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA;
typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW;
typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  // Internal leading lies inside tmHeight, so tmHeight - tmInternalLeading is the em. External
  // leading lies outside it, so lines are spaced tmHeight + tmExternalLeading apart.
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA;
typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  // These four are WCHAR here but BYTE in TEXTMETRICA, so every field after them sits at a
  // different offset. The two structs can't be cast to each other.
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW;
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define ANSI_CHARSET 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define PROOF_QUALITY 2
// This bit reads the opposite of its name: Win32 sets it for a variable-pitch font and clears it
// for a fixed-pitch one.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define FF_SWISS (2 << 4)

// Text output.
#define TA_LEFT 0
// The horizontal choice is a two-bit field, not separate flags. TA_CENTER (6) contains the
// TA_RIGHT bit (2), so mask with 6 and compare. TA_BASELINE (24) contains TA_BOTTOM (8) in the
// same way.
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
// Text starts at the DC's current position, which then moves on by the text's width. The x and y
// arguments are ignored.
#define TA_UPDATECP 1
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
// This and DT_BOTTOM take effect only together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_NOCLIP 0x00000100u
// Measures instead of drawing and writes the size back to the rectangle, so pass a copy if the
// original is still needed.
#define DT_CALCRECT 0x00000400u
// Without this flag "&File" shows as File with the F underlined, and "&&" is needed for one
// ampersand. Set it for text from users or files.
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_WORD_ELLIPSIS 0x00040000u
#define DT_MODIFYSTRING 0x00010000u
#define DT_HIDEPREFIX 0x00100000u
#define DT_PREFIXONLY 0x00200000u

// Regions.
#define ERROR 0
// Region functions return these codes. An empty region is a success with value 1, so testing the
// result against 0 detects failure, not emptiness.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// The one mode where operand order matters: CombineRgn keeps the part of a that is outside b.
// RGN_COPY takes a and ignores b.
#define RGN_DIFF 4
#define RGN_COPY 5

// Edges and frame controls.
#define BDR_RAISEDOUTER 0x0001u
#define BDR_SUNKENOUTER 0x0002u
#define BDR_RAISEDINNER 0x0004u
#define BDR_SUNKENINNER 0x0008u
#define BDR_OUTER 0x0003u
#define BDR_INNER 0x000Cu
// An edge is two nested lines, one outer bit plus one inner bit. Raised is 1 | 4 = 5 and sunken 2
// | 8 = 10; etched (6) and bump (9) mix the two, which gives a groove or a ridge.
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001u
#define BF_TOP 0x0002u
#define BF_RIGHT 0x0004u
#define BF_BOTTOM 0x0008u
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800u
#define BF_SOFT 0x1000u
// Shrinks the caller's rectangle to the area inside the edge, which is why DrawEdge takes it
// non-const.
#define BF_ADJUST 0x2000u
#define BF_FLAT 0x4000u
#define BF_MONO 0x8000u
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
// The low values have a meaning only together with the DFC_ type: 0 is a close button, an up arrow
// or a check box. The state bits from DFCS_INACTIVE up are added to them, so a pressed push button
// is 0x0010 | 0x0200 = 0x0210.
#define DFCS_CAPTIONCLOSE 0x0000u
#define DFCS_CAPTIONMIN 0x0001u
#define DFCS_CAPTIONMAX 0x0002u
#define DFCS_CAPTIONRESTORE 0x0003u
#define DFCS_SCROLLUP 0x0000u
#define DFCS_SCROLLDOWN 0x0001u
#define DFCS_SCROLLLEFT 0x0002u
#define DFCS_SCROLLRIGHT 0x0003u
#define DFCS_SCROLLSIZEGRIP 0x0008u
#define DFCS_BUTTONCHECK 0x0000u
#define DFCS_BUTTONRADIO 0x0004u
#define DFCS_BUTTONPUSH 0x0010u
#define DFCS_INACTIVE 0x0100u
#define DFCS_PUSHED 0x0200u
#define DFCS_CHECKED 0x0400u
#define DFCS_FLAT 0x4000u
#define DFCS_MONO 0x8000u

// System colours (the classic scheme).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT 20
#define COLOR_3DHILIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
// Index 25 has no name here, so the indices don't run without a gap.
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
DWORD GetSysColor(int index);
// The system owns this brush; callers must not delete it.
HBRUSH GetSysColorBrush(int index);

// Gradients.
typedef USHORT COLOR16;
// Channels are 16 bits wide with the visible part in the high byte, so 8-bit 0x80 has to be given
// as 0x8000. Left unshifted it would look almost black.
typedef struct _TRIVERTEX { LONG x; LONG y; COLOR16 Red; COLOR16 Green; COLOR16 Blue; COLOR16 Alpha; } TRIVERTEX;
// Both members are indices into the vertex array, not coordinates. For the rectangle modes mesh
// points to nMesh of these.
typedef struct _GRADIENT_RECT { ULONG UpperLeft; ULONG LowerRight; } GRADIENT_RECT;
#define GRADIENT_FILL_RECT_H 0x00000000u
#define GRADIENT_FILL_RECT_V 0x00000001u

// Icons.
typedef struct _ICONINFO { BOOL fIcon; DWORD xHotspot; DWORD yHotspot; HBITMAP hbmMask; HBITMAP hbmColor; } ICONINFO;
#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
// Both bits together. DrawIconEx compares against the full value, and flags with neither bit set
// count as DI_NORMAL.
#define DI_NORMAL 0x0003u

#define GDI_ERROR 0xFFFFFFFFu
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Device contexts. A DC made here draws into a bitmap; window and paint DCs come from
// the window manager.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
// A positive level is a value returned by SaveDC, a negative one counts back from the latest, so
// -1 undoes the last save. Going back to an older level drops the newer ones too.
BOOL RestoreDC(HDC hdc, int saved);
// Returns the object that was selected before. Keep it and select it back before deleting yours,
// since an object must not be deleted while a DC holds it.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);
DWORD GetObjectType(HGDIOBJ obj);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
int GetObjectW(HGDIOBJ obj, int size, LPVOID out);
int GetDeviceCaps(HDC hdc, int index);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetBrushOrgEx(HDC hdc, LPPOINT org);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT org);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
// A device coordinate is logical - window origin + viewport origin. With a window origin of 10 and
// a viewport origin of 50, logical 15 lands on 55.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT org);
BOOL UnrealizeObject(HGDIOBJ obj);
BOOL GetDCOrgEx(HDC hdc, LPPOINT org);

// Pixels and blits.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop);
BOOL MaskBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, HBITMAP mask, int xMask, int yMask,
             DWORD rop);
// Source pixels equal to transparent, given as a COLORREF, are skipped, so the destination shows
// through there.
BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                    UINT transparent);
#define STRETCH_ANDSCANS 1
#define STRETCH_ORSCANS 2
#define STRETCH_DELETESCANS 3
#define COLORONCOLOR 3
int SetStretchBltMode(HDC hdc, int mode);
BOOL GradientFill(HDC hdc, TRIVERTEX *vertices, ULONG nVertices, PVOID mesh, ULONG nMesh, ULONG mode);

// Bitmaps.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bitCount, const void *bits);
// Hands out a pointer through bits that the caller may write to at any time. Drawing code must
// therefore pull those bits into the image before reading it and push the result back afterwards,
// as DrawIconEx does.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD offset);
int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO *info, UINT usage);
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD cx, DWORD cy, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void *bits, const BITMAPINFO *info, UINT usage);
BOOL GetBitmapDimensionEx(HBITMAP bmp, LPSIZE size);
// Reads a .bmp file (1, 4, 8, 24 or 32 bits a pixel, uncompressed). Null with
// ERROR_INVALID_DATA when a size, bit count or offset does not fit the file.
HBITMAP LoadBitmapFromFileA(LPCSTR path);
HBITMAP LoadBitmapFromFileW(LPCWSTR path);
// Takes a whole .bmp, file header included, and finds the pixels by the offset stored there.
// CreateBitmapFromPackedDIB takes data without that header and expects the pixels right after the
// colour table.
HBITMAP LoadBitmapFromMemory(const void *data, size_t size);
// Builds a bitmap from a packed DIB (header, colour table, bits), as resources hold it.
HBITMAP CreateBitmapFromPackedDIB(const void *data, size_t size);

// Pens and brushes.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN *pen);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount, const DWORD *styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bmp);
HBRUSH CreateBrushIndirect(const LOGBRUSH *brush);

// Shapes.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// The end point itself is not painted: from (0,0) to (5,0) covers x 0 to 4. It becomes the new
// current position, so chained lines don't paint a joint twice.
BOOL LineTo(HDC hdc, int x, int y);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt);
BOOL Polyline(HDC hdc, const POINT *pts, int count);
BOOL Polygon(HDC hdc, const POINT *pts, int count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hdc, const RECT *rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT *rect, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT *rect);
// Drawn by XOR, so a second call with the same rectangle removes it.
BOOL DrawFocusRect(HDC hdc, const RECT *rect);
BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags);
BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state);

// Regions and clipping.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT *rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT *pts, int count, int mode);
// dst must already be a valid region; it is overwritten, not created.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT rect);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT *rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
// The DC takes a copy, so the caller still owns rgn and must delete it. A null region removes the
// clipping.
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
int GetClipBox(HDC hdc, LPRECT rect);
int GetClipRgn(HDC hdc, HRGN rgn);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT *rect);

// Fonts and text. A positive LOGFONT height is the cell height (ascent + descent), a
// negative one the character height (the em).
HFONT CreateFontIndirectA(const LOGFONTA *lf);
HFONT CreateFontIndirectW(const LOGFONTW *lf);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA *tm);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW *tm);
int GetTextFaceA(HDC hdc, int count, LPSTR face);
int GetTextFaceW(HDC hdc, int count, LPWSTR face);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
// fit receives how many characters fit into maxExtent, and dx the running width after each
// character, not single advances.
BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size);
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count, const INT *dx);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count, const INT *dx);
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
// The product is kept in 64 bits and the result is rounded: MulDiv(10, 96, 72) is 13, from 13.33.
// A zero denominator gives -1.
int MulDiv(int number, int numerator, int denominator);

// Icons: a colour bitmap and an AND mask.
HICON CreateIconIndirect(ICONINFO *info);
// Creates two new bitmaps on each call. The caller owns both and must delete them.
BOOL GetIconInfo(HICON icon, ICONINFO *info);
BOOL DestroyIcon(HICON icon);
HICON CopyIcon(HICON icon);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
// Reads the image of an .ico file nearest to cx x cy (0: the first). Null with
// ERROR_INVALID_DATA when a size, bit count or offset does not fit the file.
HICON LoadIconFromMemory(const void *data, size_t size, int cx, int cy);
HICON LoadIconFromFileA(LPCSTR path, int cx, int cy);
HICON LoadIconFromFileW(LPCWSTR path, int cx, int cy);
// One image of an icon resource (header, colour table, XOR bits, AND bits).
HICON CreateIconFromResourceEx(const BYTE *bits, DWORD size, BOOL icon, DWORD version, int cx, int cy, UINT flags);

// Rectangles.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dst, const RECT *src);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL IsRectEmpty(const RECT *rect);
// Left and top are inside, right and bottom outside: for (0,0,10,10) the point (9,9) is in and
// (10,9) is not. Adjoining rectangles thus never share a point.
BOOL PtInRect(const RECT *rect, POINT pt);
BOOL IntersectRect(LPRECT dst, const RECT *a, const RECT *b);
BOOL UnionRect(LPRECT dst, const RECT *a, const RECT *b);
// Cuts b away only if a rectangle remains. From (0,0,10,10), removing (5,0,10,10) leaves
// (0,0,5,10), while removing the corner (5,5,10,10) leaves a unchanged.
BOOL SubtractRect(LPRECT dst, const RECT *a, const RECT *b);
BOOL EqualRect(const RECT *a, const RECT *b);

#ifdef UNICODE
// The neutral names are macros, so they also rename unrelated identifiers: a method called
// GetObject becomes GetObjectW wherever this header is included. Files sharing such a name must
// agree on UNICODE. A name added to one branch belongs in the other too.
typedef LOGFONTW LOGFONT;
typedef TEXTMETRICW TEXTMETRIC;
#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
#define GetTextMetrics GetTextMetricsW
#define GetTextFace GetTextFaceW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentExPoint GetTextExtentExPointW
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define DrawText DrawTextW
#define GetObject GetObjectW
#define LoadBitmapFromFile LoadBitmapFromFileW
#define LoadIconFromFile LoadIconFromFileW
#else
typedef LOGFONTA LOGFONT;
typedef TEXTMETRICA TEXTMETRIC;
#define CreateFontIndirect CreateFontIndirectA
#define CreateFont CreateFontA
#define GetTextMetrics GetTextMetricsA
#define GetTextFace GetTextFaceA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentExPoint GetTextExtentExPointA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define DrawText DrawTextA
#define GetObject GetObjectA
#define LoadBitmapFromFile LoadBitmapFromFileA
#define LoadIconFromFile LoadIconFromFileA
#endif

namespace gdi {
// The font file that stands in for a face (and its bold weight, where the face has one): what
// other renderers of ours use so that their text matches the GDI's.
std::string faceFile(const std::string &face, bool bold);
} // namespace gdi
