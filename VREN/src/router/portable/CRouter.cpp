#include "CRouter.h"

#include "VREN_Report.h"

namespace {
const TCHAR kSourceFile[] = _T("VREN/src/router/portable/CRouter");
const TCHAR kClassName[] = _T("CRouter");

class OperationTrace {
public:
  OperationTrace(const TCHAR *methodName, int line) : m_methodName(methodName), m_line(line) {
    vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_ENTRY, kSourceFile, line, kClassName, methodName, _T(""));
  }
  ~OperationTrace() {
    vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_EXIT, kSourceFile, m_line, kClassName, m_methodName,
              _T(""));
  }

private:
  const TCHAR *m_methodName;
  int m_line;
};
} // namespace

CRouter::CRouter() : m_pConnectionTable(nullptr) {}

CRouter::~CRouter() {}

void CRouter::routeReceived(nia_CEndpoint *endpoint, LUM_CMessage &message) {
  // A bare byte carries no tag: an empty message must not be read as destination 0.
  if (message.size() == 0) {
    vrenReport(kSourceFile, __LINE__, kClassName, _T("onReceiveEpMsg"), 100, 100,
               _T("failed to pop first byte off of incoming msg"), 0);
    return;
  }
  unsigned char destination = message.popByte();
  if (destination == VREN_ERouterDests_SESSION)
    return onSessionMessage(endpoint, message);
  if (destination != VREN_ERouterDests_SERVICE) {
    vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_INFO, kSourceFile, __LINE__, kClassName,
              _T("onReceiveEpMsg"), _T("unexpected router destination"));
    return;
  }
  vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_INFO, kSourceFile, __LINE__, kClassName,
            _T("onReceiveEpMsg"), _T("got VREN_ERouterDests_SERVICE"));
  if (!onServiceMessage(endpoint, message))
    vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_INFO, kSourceFile, __LINE__, kClassName,
              _T("onReceiveEpMsg"), _T("HUID not found for endpoint"));
}

int CRouter::sendMessage(LUM_VREN_HUid huid, LUM_CMessage &message) {
  OperationTrace trace(_T("sendMessage"), __LINE__);
  if (huid == LUM_VREN_HUID_LOCAL) {
    int result = onReceiveMessage(LUM_VREN_HUID_LOCAL, message, true);
    if (result != 0)
      vrenReport(kSourceFile, __LINE__, kClassName, _T("sendMessage"), result, result, _T("onReceiveMessage failed"),
                 0);
    return result;
  }
  if (m_pConnectionTable == nullptr || !m_pConnectionTable->isHUidActive(huid)) {
    vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_INFO, kSourceFile, __LINE__, kClassName,
              _T("sendMessage"), _T("Invalid HUID"));
    return LUM_VREN_INVALID_HUID;
  }
  message.pushByte(VREN_ERouterDests_SERVICE);
  int result = m_pConnectionTable->sendMsg(huid, message);
  if (result != 0)
    vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_INFO, kSourceFile, __LINE__, kClassName,
              _T("sendMessage"), _T("failed to send the message through the endpoint"));
  return result;
}

int CRouter::broadcastMessage(LUM_CMessage &message) {
  OperationTrace trace(_T("broadcastMessage"), __LINE__);
  message.pushByte(VREN_ERouterDests_SERVICE);
  return m_pConnectionTable == nullptr ? 0 : m_pConnectionTable->broadcastMsg(message);
}
