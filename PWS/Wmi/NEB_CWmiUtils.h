// The service's access to adapter configuration and adapter events. This build carries the
// event subscription: links of the namespace it is initialised in, watched on a thread of
// the event layer, whose events reach the card-event listener through the sink.
#pragma once

#include "NEB_CWMISink.h"
#include "NEB_ICardEventListener.h"
#include "win32_adaptercfg.h"

#include <memory>

class NEB_CWmiUtils {
public:
  NEB_CWmiUtils();
  virtual ~NEB_CWmiUtils();
  NEB_CWmiUtils(const NEB_CWmiUtils &) = delete;
  NEB_CWmiUtils &operator=(const NEB_CWmiUtils &) = delete;

  bool Initialize();
  void Uninitialize();
  // Arrivals, removals and carrier changes; there are no power events here.
  bool registerNdisEvents(NEB_ICardEventListener *pListener);

  int m_nAdapterIndex;

private:
  void unregisterEvents();

  NEB_CWMISink *m_pSink;
  std::unique_ptr<win32::adaptercfg::LinkEventWatch> m_pWatch;
  int m_bInitialized;
};
