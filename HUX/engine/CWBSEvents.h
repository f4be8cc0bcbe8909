// The whiteboard's events as records posted to the engine window; the record carries its own
// copy of the action's data block.
#pragma once

#include "GSI_Records.h"
#include "GSI_Sink.h"

#include <cstring>
#include <new>

class CWBSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_WBS_IServiceEvents, public GSI_CSinkBase {
public:
  CWBSEvents() : m_uEvent(registered("WM_WBS_EVENT")) {}
  BEGIN_COM_MAP(CWBSEvents)
  COM_INTERFACE_ENTRY(_NEB_WBS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onWBSEvent(NEB_WBS_TEvent *pEvent) override;

  // What the handler does with the record: the data block first, then the record.
  static void deleteRecord(CWBSEventRecord *record) {
    delete[] record->pActionData;
    delete record;
  }

private:
  UINT m_uEvent;
};
