// The middleware facade library: its one class and the exports of an in-process server.
#include "NEB_VREN_CVREN.h"

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_NEB_VREN_CVREN, NEB_VREN_CVREN)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
