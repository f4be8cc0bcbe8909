/*
 * Keeps connectors in a fixed array of slots and passes calls on to the filled ones. init makes
 * the TCP/IP connector through the installed factory, so the factory and the transport context
 * have to be set before it. shutdown empties the slots, and a later init can fill them again.
 */
#include "nia_CConnectorMgr.h"

#include "VREN_Report.h"
#include "VREN_InternalResults.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/portable/nia_CConnectorMgr"), _T("nia_CConnectorMgr"));
const int kKindTcpip = 2;
const int kKindTcpipBit = 4;
} // namespace

nia_CConnectorMgr::TcpipConnectorFactory nia_CConnectorMgr::m_pfnTcpipConnectorFactory = nullptr;

nia_CConnectorMgr::nia_CConnectorMgr() : m_iNumberOfConnectors(0), m_apConnectors{}, m_bShutdown(false) {}

nia_CConnectorMgr::~nia_CConnectorMgr() {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("~nia_CConnectorMgr"));
  m_iNumberOfConnectors = 0;
  for (nia_CConnector *&connector : m_apConnectors) {
    // Reaches only connectors that shutdown has not already taken out of their slots.
    delete connector;
    connector = nullptr;
  }
}

int nia_CConnectorMgr::init(int kind, nia_IConnectionListener *listener) {
  m_bShutdown = false;
  // Kind 2 matches as a whole value, 4 as a bit: 6 selects TCP/IP, 3 does not. A connector already
  // in the slot is kept and merely initialised again below.
  if ((kind == kKindTcpip || (kind & kKindTcpipBit) != 0) && m_apConnectors[kSlotTcpip] == nullptr &&
      m_pfnTcpipConnectorFactory != nullptr) {
    nia_CConnector *connector = m_pfnTcpipConnectorFactory(m_pContext);
    if (connector != nullptr) {
      connector->setConnectionListener(listener);
      connector->setConnectorMgr(this);
      m_apConnectors[kSlotTcpip] = connector;
      ++m_iNumberOfConnectors;
    }
  }
  int result = 0;
  for (nia_CConnector *connector : m_apConnectors)
    if (connector != nullptr)
      result = connector->init();
  return result;
}

// The result is that of the last entry with a known type, so a later success replaces an earlier
// failure.
int nia_CConnectorMgr::nia_connect(nia_CUCA **addresses) {
  int result = VREN_NIA_ERROR;
  for (nia_CUCA **entry = addresses; entry != nullptr && *entry != nullptr; ++entry) {
    int slot = -1;
    switch ((*entry)->getConnectorType()) {
    case Ect_TCPIP:
      slot = kSlotTcpip;
      break;
    case Ect_BT:
      slot = kSlotBT;
      break;
    case Ect_SHARED_MEMORY:
      slot = kSlotSharedMemory;
      break;
    default:
      kReport.report(_T("nia_connect"), VREN_NIA_ERROR, 0, _T("bad case"));
      continue;
    }
    // Only the TCP/IP connector is ever built: an address without a connector cannot be reached.
    if (m_apConnectors[slot] == nullptr) {
      result = VREN_NIA_ERROR;
      continue;
    }
    result = m_apConnectors[slot]->connect(**entry);
  }
  return result;
}

int nia_CConnectorMgr::nia_broadcastIAmHere() {
  for (nia_CConnector *connector : m_apConnectors) {
    if (connector == nullptr)
      continue;
    int result = connector->broadcastIAmHere();
    if (result != 0) {
      kReport.info(NIA_TRACE_OPERATIONS, _T("nia_broadcastIAmHere"),
                   LUM_CString(_T("broadcastIAmHere failed, error code = ")) + result);
      // The first failure ends the round; connectors in later slots are not asked.
      return result;
    }
  }
  return 0;
}

int nia_CConnectorMgr::shutdown() {
  if (m_bShutdown)
    return 1;
  m_bShutdown = true;
  int result = 0;
  for (nia_CConnector *&connector : m_apConnectors) {
    if (connector == nullptr)
      continue;
    nia_CConnector *stopping = connector;
    // The connector destroys itself in shutdown, so the slot is cleared first; otherwise the
    // destructor would delete it a second time.
    connector = nullptr;
    --m_iNumberOfConnectors;
    result = stopping->shutdown();
  }
  return result;
}
