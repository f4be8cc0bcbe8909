#include "NEB_CWmiUtils.h"

NEB_CWmiUtils::NEB_CWmiUtils() : m_nAdapterIndex(-1), m_pSink(nullptr), m_bInitialized(0) {}

NEB_CWmiUtils::~NEB_CWmiUtils() { Uninitialize(); }

bool NEB_CWmiUtils::Initialize() {
  // Adapter configuration is reached through sockets of the calling thread's namespace:
  // there is nothing to connect to first.
  m_nAdapterIndex = -1;
  m_bInitialized = 1;
  return true;
}

void NEB_CWmiUtils::Uninitialize() {
  if (!m_bInitialized)
    return;
  unregisterEvents();
  m_nAdapterIndex = -1;
  m_bInitialized = 0;
}

void NEB_CWmiUtils::unregisterEvents() {
  // The watch's thread has ended when it is gone: no batch reaches the sink after this.
  m_pWatch.reset();
  if (m_pSink) {
    m_pSink->Release();
    m_pSink = nullptr;
  }
}

bool NEB_CWmiUtils::registerNdisEvents(NEB_ICardEventListener *pListener) {
  if (!m_bInitialized || m_pSink)
    return false;
  m_pSink = new NEB_CWMISink();
  if (!pListener)
    return false;
  m_pSink->setListener(pListener);
  NEB_CWMISink *sink = m_pSink;
  m_pWatch = win32::adaptercfg::LinkEventWatch::start(
      [sink](const win32::adaptercfg::LinkEvent &event) { sink->Indicate({event}); });
  if (!m_pWatch) {
    unregisterEvents();
    return false;
  }
  return true;
}
