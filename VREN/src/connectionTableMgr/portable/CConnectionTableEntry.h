// One live peer connection in the connection table: the peer's handle, its UID and the
// endpoint that carries its traffic (owned by the endpoint's socket thread, not the entry).
#pragma once

#include "LUM_CObject.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"

class nia_CEndpoint;

class CConnectionTableEntry : public LUM_CObject {
public:
  CConnectionTableEntry(LUM_VREN_HUid huid, const LUM_CUid &uid, nia_CEndpoint *endpoint)
      : m_uHUid(huid), m_cUid(uid), m_pEndpoint(endpoint) {}
  virtual ~CConnectionTableEntry() {}

  LUM_VREN_HUid m_uHUid;
  LUM_CUid m_cUid;
  nia_CEndpoint *m_pEndpoint;
};
