// The engine's test for the client's private drag format, for test programs that do not link
// the engine: the same answer from the data object's formats, in their order.
#include "CUserInfo.h"

#include <afxole.h>

BOOL hasPrivateMessageFormat(COleDataObject *data, WORD *format) {
  if (!data) return FALSE;
  const UINT wanted = RegisterClipboardFormat(TEXT("MarvanePrivateMessages"));
  data->BeginEnumFormats();
  FORMATETC fe{};
  while (data->GetNextFormat(&fe))
    if (fe.cfFormat == wanted && data->IsDataAvailable(fe.cfFormat, &fe)) {
      if (format) *format = fe.cfFormat;
      return TRUE;
    }
  return FALSE;
}
