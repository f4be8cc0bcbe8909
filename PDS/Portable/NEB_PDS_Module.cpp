// The calendar service library: its one class and the exports of an in-process server.
#include "NEB_PDS_CService.h"

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_NEB_PDS_CService, NEB_PDS_CService)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
