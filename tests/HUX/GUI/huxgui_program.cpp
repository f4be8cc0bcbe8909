// What the client program gives the engine it links: its module object.
#include "atlbase.h"

CComModule _Module;
