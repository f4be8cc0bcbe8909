// The adapter module: its one creatable class and the server entry points.
#include "COutlookPimAdapter.h"

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_COutlookPimAdapter, COutlookPimAdapter)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)
