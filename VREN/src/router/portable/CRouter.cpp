/*
 * Sorts each incoming message by its last byte, the destination, to the session layer or the
 * service layer, and puts that byte on outgoing messages. Whatever sendMessage or broadcastMessage
 * pushes here, routeReceived pops at the other end. Both senders depend on the connection table,
 * which is null until setConnectionTable is called.
 */
#include "CRouter.h"

#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/router/portable/CRouter"), _T("CRouter"));

} // namespace

CRouter::CRouter() : m_pConnectionTable(nullptr) {}

CRouter::~CRouter() {}

void CRouter::routeReceived(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  // A bare byte carries no tag: an empty message must not be read as destination 0.
  if (message.size() == 0) {
    kReport.report(_T("onReceiveEpMsg"), 100, 100, _T("failed to pop first byte off of incoming msg"));
    return;
  }
  unsigned char destination = message.popByte();
  if (destination == VREN_ERouterDests_SESSION)
    return onSessionMessage(endpoint, message);
  // Only 0 and 1 are known: a message for destination 2, say, is logged and dropped.
  if (destination != VREN_ERouterDests_SERVICE) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onReceiveEpMsg"), _T("unexpected router destination"));
    return;
  }
  kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onReceiveEpMsg"), _T("got VREN_ERouterDests_SERVICE"));
  if (!onServiceMessage(endpoint, message))
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onReceiveEpMsg"), _T("HUID not found for endpoint"));
}

int CRouter::sendMessage(LUM_VREN_HUid huid, LUM_CMessage &message) {
  VREN_COperationTrace trace(kReport, LUM_VREN_TRACE_OPERATIONS, _T("sendMessage"));
  // Local delivery skips routeReceived, so no destination byte is pushed that would have to come
  // off again.
  if (huid == LUM_VREN_HUID_LOCAL) {
    int result = onReceiveMessage(LUM_VREN_HUID_LOCAL, message, true);
    if (result != 0)
      kReport.report(_T("sendMessage"), result, result, _T("onReceiveMessage failed"));
    return result;
  }
  if (m_pConnectionTable == nullptr || !m_pConnectionTable->isHUidActive(huid)) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendMessage"), _T("Invalid HUID"));
    return LUM_VREN_INVALID_HUID;
  }
  // Pushed only after the checks, so a refused handle leaves the message as it came.
  message.pushByte(VREN_ERouterDests_SERVICE);
  int result = m_pConnectionTable->sendMsg(huid, message);
  if (result != 0)
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendMessage"), _T("failed to send the message through the endpoint"));
  return result;
}

int CRouter::broadcastMessage(LUM_CMessage &message) {
  VREN_COperationTrace trace(kReport, LUM_VREN_TRACE_OPERATIONS, _T("broadcastMessage"));
  message.pushByte(VREN_ERouterDests_SERVICE);
  // Without a table there is nobody to reach, which counts as success.
  return m_pConnectionTable == nullptr ? 0 : m_pConnectionTable->broadcastMsg(message);
}
