// The steps a window that scrolls its own controls shares: where a vertical bar's request leads,
// and where to scroll so that the control holding the focus shows.
#pragma once

#include "afx.h"

namespace cescrolling {

// The top a vertical bar's request (SB_...) asks for from `top`: a line is `line` pixels, a page
// `page`, the bottom `content`. Unclamped: the window clamps to what it holds.
int requestedTop(UINT code, int thumb, int top, int page, int line, int content);

// The child of `parent` that holds the focus, or holds the window that does (a drop list's field
// stands for its list); nullptr when the focus lies elsewhere.
HWND focusedChild(HWND parent);

// The top that brings the child's first `height` pixels whole into `parent`'s client area, with
// `margin` to spare at the edge it crosses; `top` itself when they already show.
int topShowing(HWND parent, HWND child, int height, int top, int margin);

} // namespace cescrolling
