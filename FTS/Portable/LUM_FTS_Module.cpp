// The file transfer service library: its one class and the exports of an in-process server.
#include "LUM_FTS_CService.h"

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_LUM_FTS_CService, LUM_FTS_CService)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
