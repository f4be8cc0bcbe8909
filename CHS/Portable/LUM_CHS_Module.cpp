// The chat service library: its one class and the exports of an in-process server.
#include "LUM_CHS_CService.h"

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_LUM_CHS_CService, LUM_CHS_CService)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
