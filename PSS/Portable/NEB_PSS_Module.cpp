// The printer sharing service library: its one class and the exports of an in-process server.
#include "NEB_PSS_CService.h"

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_NEB_PSS_CService, NEB_PSS_CService)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
