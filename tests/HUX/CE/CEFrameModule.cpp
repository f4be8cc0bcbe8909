// The test program's COM module: the frame's event sink is an object of it, as it is of the
// handheld program's.
#include "atlbase.h"

CComModule _Module;
