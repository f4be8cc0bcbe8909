// Hands adapter events, as they arrive on the event layer's thread, to the card-event
// listener. Reference counted: it deletes itself when the last reference goes.
#pragma once

#include "NEB_ICardEventListener.h"
#include "win32_adaptercfg.h"

#include <windows.h>

#include <vector>

class NEB_CWMISink {
public:
  NEB_CWMISink();
  NEB_CWMISink(const NEB_CWMISink &) = delete;
  NEB_CWMISink &operator=(const NEB_CWMISink &) = delete;

  ULONG AddRef();
  ULONG Release();

  void setListener(NEB_ICardEventListener *pListener);
  // One batch of events, handled in order under the sink's lock; always succeeds.
  HRESULT Indicate(const std::vector<win32::adaptercfg::LinkEvent> &events);

private:
  ~NEB_CWMISink();
  void onCardEvent(const WCHAR *pwszName, int nEventType);

  CRITICAL_SECTION m_csLock;
  LONG m_nRefCount;
  NEB_ICardEventListener *m_pListener;
};
