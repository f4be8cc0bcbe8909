// Stand-in for the control library's link finder: the product's marked-up text function.
#include "FakeGui.h"

#include "GUI_Utils.h"
#include "NEB_CTextFormat.h"

// ---- helper functions of the control library ----
void findHyperlinks(CString &out, const CString &in, int flag) { out = toMarkupText(in, flag); }
