/*
 * Turns callbacks from the middleware and the membership service into calls on the automation
 * object, one at a time on a worker thread. Each callback pushes its values into a LUM_CMessage
 * with a kind byte last; onTimeSlice pops that byte first and picks the deliver method, which pops
 * the rest in reverse order of the pushes, so each pair must change together. Sends skip the queue
 * and run on the caller's thread. Events flow once activate has succeeded, and deactivate cuts the
 * sources off before it ends the worker.
 */
#include "NEB_CAppEventSink.h"

#include "LUM_CError.h"
#include "VREN_IMiddleware.h"
#include "NEB_APP_Messages.h"
#include "NEB_CApplication.h"
#include "win32_string.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kAutomationTrace = 0x800000;

void sinkTrace(const char *method, const std::string &text) {
  if ((LUM_CError::getCumulativeTraceMask() & kAutomationTrace) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(kAutomationTrace, LUM_ETraceDirection_INFO, __FILE__, __LINE__,
                                         "NEB_CAppEventSink", method, text.c_str());
}

// The low 16 bits in decimal: 0x80004005 is traced as 16389.
std::string lowBits(HRESULT result) { return std::to_string(unsigned(result) & 0xFFFFu); }

// The queue's own items: a bare byte pops only from a message that still holds one.
bool popBare(LUM_CMessage &message, unsigned char &value) {
  if (message.size() == 0)
    return false;
  value = message.popByte();
  return true;
}

std::u16string wide(const LUM_CString &text) { return win32::toUtf16(static_cast<const char *>(text.mb_str())); }

} // namespace

NEB_CAppEventSink::NEB_CAppEventSink() : LUM_CThreadMessageQueue(QUEUE_CAPACITY) {
  m_startEvent.initialize(false, false, nullptr);
}

NEB_CAppEventSink::~NEB_CAppEventSink() { deactivate(); }

// Neither pointer is given a reference here, so the owner must keep both objects alive until
// deactivate returns. A second call while active returns S_OK and keeps the first pair.
HRESULT NEB_CAppEventSink::activate(NEB_CApplication *application, LUM_MMS_IService *membership) {
  if (m_bActivated != 0) {
    sinkTrace("activate", "Already activated");
    return S_OK;
  }
  m_pApplication = application;
  m_pMembership = membership;
  start();
  // This reference on the sink itself is passed to Advise and held until deactivate, so the sink
  // outlives an owner that lets go while it is active.
  HRESULT result = QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&m_pOwnUnknown));
  if (FAILED(result)) {
    sinkTrace("activate", "Failed to get IUnknown reference: " + lowBits(result));
    stop();
    return result;
  }
  IConnectionPointContainer *container = nullptr;
  IConnectionPoint *point = nullptr;
  // A null service becomes E_POINTER, which skips the next two steps and ends in the common
  // failure branch.
  result = membership != nullptr ? membership->QueryInterface(IID_IConnectionPointContainer,
                                                             reinterpret_cast<void **>(&container))
                                 : E_POINTER;
  if (SUCCEEDED(result))
    result = container->FindConnectionPoint(IID__LUM_MMS_IServiceEvents, &point);
  if (SUCCEEDED(result))
    result = point->Advise(m_pOwnUnknown, &m_dwCookie);
  if (point != nullptr)
    point->Release();
  if (container != nullptr)
    container->Release();
  // Undoes the self-reference and the worker. The caller must hold a reference of its own, or this
  // Release would destroy the sink before stop runs.
  if (FAILED(result)) {
    sinkTrace("activate", "Failed to request event notifications from MMS: " + lowBits(result));
    m_pOwnUnknown->Release();
    m_pOwnUnknown = nullptr;
    stop();
    return result;
  }
  // Comes last, so that the failure branches above have no registration to take back.
  VREN_IMiddleware::get()->registerService(this, SERVICE_ID);
  m_bActivated = 1;
  return result;
}

void NEB_CAppEventSink::deactivate() {
  if (m_bActivated == 0)
    return;
  // Both sources are detached first. Events already queued stand ahead of the stop message and are
  // still delivered, so m_pApplication must stay valid until stop returns.
  VREN_IMiddleware::get()->unregisterService(this);
  IConnectionPointContainer *container = nullptr;
  IConnectionPoint *point = nullptr;
  if (m_pMembership != nullptr &&
      SUCCEEDED(m_pMembership->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(IID__LUM_MMS_IServiceEvents, &point))) {
      point->Unadvise(m_dwCookie);
      point->Release();
    }
    container->Release();
  }
  m_dwCookie = 0;
  IUnknown *own = m_pOwnUnknown;
  m_pOwnUnknown = nullptr;
  stop();
  m_bActivated = 0;
  // The last reference may be this one when the owner already let go.
  if (own != nullptr)
    own->Release();
}

// Returns only after onStartedTimeSlice has signalled m_startEvent, so the worker has made its COM
// call before activate goes on.
void NEB_CAppEventSink::start() {
  LUM_CThread::start();
  m_startEvent.waitAndProcessMsgs(INFINITE);
}

// Ends the worker through its own queue: kind 0 waits its turn behind earlier events, then makes
// onTimeSlice call abortThread. Must be called from another thread, since it waits without limit
// for the worker's exit.
void NEB_CAppEventSink::stop() {
  auto *message = new LUM_CMessage;
  message->pushByte(0);
  qAddMsg(message);
  waitForExit(INFINITE);
}

// Ownership passes to the queue; onTimeSlice deletes the message after delivery.
void NEB_CAppEventSink::queue(LUM_CMessage *message) { qAddMsg(message); }

int NEB_CAppEventSink::sendMessage(const LUM_CString &source, unsigned int peer, const LUM_CString &target,
                                   unsigned int size, const unsigned char *data) {
  LUM_CMessage message;
  NEB_APP_buildToolMessage(message, NEB_EToolMessageType_MESSAGE, source, target, data, size);
  return VREN_IMiddleware::get()->sendMsg(this, LUM_VREN_HUid(peer), SERVICE_ID, message);
}

int NEB_CAppEventSink::sendFiles(const LUM_CString &source, unsigned int peer, const LUM_CString &target,
                                 const LUM_CString &path, unsigned int size, const unsigned char *data,
                                 unsigned int &transfer) {
  LUM_CMessage attached;
  NEB_APP_buildToolMessage(attached, NEB_EToolMessageType_OFFER, source, target, data, size);
  LUM_CArray<LUM_VREN_HUid> users;
  users.add(LUM_VREN_HUid(peer));
  LUM_CArray<LUM_CString> paths;
  paths.add(path);
  return VREN_IMiddleware::get()->sendFiles(this, LUM_CString(), users, paths, SERVICE_ID, false, 0, attached, transfer);
}

int NEB_CAppEventSink::sendFileControl(unsigned int transfer, unsigned int second, LUM_VREN_EFtControlCodes code,
                                       int &result) {
  return VREN_IMiddleware::get()->sendFileControl(this, transfer, LUM_VREN_HUid(second), code, result);
}

// True means drop. At level HIGH an unauthenticated peer is refused; at other levels the same peer
// passes, and the missing proof travels on as a flag in the queued message.
bool NEB_CAppEventSink::refusedPeer(bool peerAuthenticated, const char *method) {
  if (peerAuthenticated || VREN_IMiddleware::get()->getSecurityLevel() != LUM_VREN_ESecurityLevel_HIGH)
    return false;
  sinkTrace(method, "Dropped: the peer is not authenticated");
  return true;
}

void NEB_CAppEventSink::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds source, LUM_CMessage &message,
                                     bool peerAuthenticated) {
  if (refusedPeer(peerAuthenticated, "onReceiveMsg"))
    return;
  // The peer's content stays at the bottom of the copy and the header goes on top. It pops as kind
  // 2, peer, service id, authenticated flag; that last flag is what listeners receive as bLocal.
  auto *copy = new LUM_CMessage(message);
  copy->pushByte(peerAuthenticated ? 1 : 0);
  copy->pushByte(static_cast<unsigned char>(source));
  copy->pushUnsigned(huid);
  copy->pushByte(2);
  queue(copy);
}

void NEB_CAppEventSink::onFileTransferRequest(unsigned int transfer, LUM_VREN_HUid huid, bool peerAuthenticated,
                                              const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items,
                                              bool compress, int tag, LUM_CMessage &attached) {
  if (items.getNumberOfElements() == 0 || refusedPeer(peerAuthenticated, "onFileTransferRequest"))
    return;
  // An empty list was turned away above, so items[0] exists. Only this first item is queued, with
  // a count of 1: an offer of three files reaches the tool as its first file.
  const LUM_VREN_TFtFileInfo &first = items[0];
  auto *copy = new LUM_CMessage(attached);
  copy->pushInt(tag);
  copy->pushChar(compress ? 1 : 0);
  copy->pushUnsigned(first.m_uSize);
  copy->pushCString(first.m_cName);
  copy->pushChar(first.m_bIsFolder ? 1 : 0);
  copy->pushInt(1);
  copy->pushCString(offerText);
  copy->pushChar(peerAuthenticated ? 1 : 0);
  copy->pushUnsigned(huid);
  copy->pushUnsigned(transfer);
  copy->pushByte(3);
  queue(copy);
}

void NEB_CAppEventSink::onFileTransferStatus(unsigned int transfer, LUM_VREN_HUid huid, bool receiving, int item,
                                             const LUM_CString &name, const LUM_CString &path, bool isFolder,
                                             LUM_VREN_EFtStatus status, float fraction, int &answer) {
  // The tools hear of the status later, on the worker, so none can answer here; 0 is given before
  // the event is queued.
  answer = 0;
  auto *message = new LUM_CMessage;
  message->pushFloat(fraction);
  message->pushChar(char(status));
  message->pushChar(isFolder ? 1 : 0);
  message->pushCString(path);
  message->pushCString(name);
  message->pushInt(item);
  message->pushChar(receiving ? 1 : 0);
  message->pushUnsigned(huid);
  message->pushUnsigned(transfer);
  message->pushByte(4);
  queue(message);
}

// The record itself travels in the queue: the service's record is valid only during the call.
STDMETHODIMP NEB_CAppEventSink::onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char) {
  if (userInfo == nullptr)
    return S_OK;
  auto *message = new LUM_CMessage;
  // The record is copied raw, and deliverMember accepts the block only at exactly this size.
  unsigned char *block = message->pushDirty(sizeof(LUM_MMS_TUserInfo));
  std::memcpy(block, userInfo, sizeof(LUM_MMS_TUserInfo));
  message->pushByte(1);
  queue(message);
  return S_OK;
}

void NEB_CAppEventSink::onStartedTimeSlice() {
  // Joins the multithreaded apartment before the event is set; listeners are later called from
  // this thread.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  m_startEvent.set();
}

void NEB_CAppEventSink::onTimeSlice() {
  LUM_CMessage *message = nullptr;
  if (qGetMsg(message, INFINITE) != 0 || message == nullptr)
    return;
  // An empty message would leave kind at 0 and end the worker, so each producer pushes its kind
  // byte.
  unsigned char kind = 0;
  popBare(*message, kind);
  switch (kind) {
  case 0:
    abortThread();
    break;
  case 1:
    deliverMember(*message);
    break;
  case 2:
    deliverMessage(*message);
    break;
  case 3:
    deliverOffer(*message);
    break;
  case 4:
    deliverStatus(*message);
    break;
  default:
    sinkTrace("onTimeSlice", "Unexpected msg type: " + std::to_string(kind));
    break;
  }
  delete message;
}

void NEB_CAppEventSink::deliverMember(LUM_CMessage &message) {
  unsigned int count = 0;
  unsigned char *bytes = message.popDirty(count);
  if (bytes == nullptr || count != sizeof(LUM_MMS_TUserInfo))
    return;
  LUM_MMS_TUserInfo member;
  std::memcpy(&member, bytes, sizeof member);
  if (m_pApplication != nullptr)
    m_pApplication->fireMemberUpdate(member);
}

namespace {
// The trace of a tool message the reader refused.
void traceToolRead(NEB_EToolRead outcome, int detail) {
  switch (outcome) {
  // NO_TYPE comes with detail 0, so it is traced as error 0.
  case NEB_EToolRead_NO_TYPE:
  case NEB_EToolRead_MALFORMED:
    sinkTrace("onTimeSlice", "SDK message error: " + std::to_string(detail));
    break;
  case NEB_EToolRead_WRONG_TYPE:
    sinkTrace("onTimeSlice", "Unexpected SDK msg type: " + std::to_string(detail));
    break;
  case NEB_EToolRead_TOO_LARGE:
    sinkTrace("onTimeSlice", "Msg too large, size = " + std::to_string(detail));
    break;
  default:
    break;
  }
}
} // namespace

void NEB_CAppEventSink::deliverMessage(LUM_CMessage &message) {
  // Undoes the pushes of onReceiveMsg. The service id is popped only to reach the flag below it.
  unsigned int peer = message.popUnsigned();
  unsigned char source = 0, local = 0;
  bool complete = popBare(message, source) && popBare(message, local);
  if (!complete || message.error() != 0) {
    sinkTrace("onTimeSlice", "Message error: " + std::to_string(message.error()));
    return;
  }
  NEB_TToolMessage read;
  int detail = 0;
  // What is left now is the peer's own message; an offer type here is refused as WRONG_TYPE, with
  // detail 1.
  NEB_EToolRead outcome = NEB_APP_readToolMessage(message, NEB_EToolMessageType_MESSAGE, read, detail);
  if (outcome != NEB_EToolRead_OK) {
    traceToolRead(outcome, detail);
    return;
  }
  if (m_pApplication != nullptr)
    m_pApplication->fireMessage(peer, local, wide(read.source), wide(read.target), read.data);
}

void NEB_CAppEventSink::deliverOffer(LUM_CMessage &message) {
  unsigned int transfer = message.popUnsigned();
  unsigned int peer = message.popUnsigned();
  char flag = message.popChar();
  LUM_CString offerText;
  message.popCString(offerText);
  int count = message.popInt();
  if (message.error() != 0 || count <= 0) {
    sinkTrace("onTimeSlice", "Message error: " + std::to_string(message.error()));
    return;
  }
  char folder = message.popChar();
  if (message.error() != 0) {
    sinkTrace("onTimeSlice", "Message error: " + std::to_string(message.error()));
    return;
  }
  if (folder != 0)
    return; // an offer that starts with a folder is not for the tools
  LUM_CString fileName;
  message.popCString(fileName);
  unsigned int fileSize = message.popUnsigned();
  // The compress flag and the tag are dropped, but must be popped to reach the attached tool
  // message underneath.
  message.popChar();
  message.popInt();
  if (message.error() != 0) {
    sinkTrace("onTimeSlice", "Message error: " + std::to_string(message.error()));
    return;
  }
  NEB_TToolMessage read;
  int detail = 0;
  NEB_EToolRead outcome = NEB_APP_readToolMessage(message, NEB_EToolMessageType_OFFER, read, detail);
  if (outcome != NEB_EToolRead_OK) {
    traceToolRead(outcome, detail);
    return;
  }
  // The flag is the peerAuthenticated value that onFileTransferRequest pushed.
  if (m_pApplication != nullptr)
    m_pApplication->fireFiles(peer, flag, wide(read.source), wide(read.target), transfer, wide(fileName), fileSize,
                              read.data);
}

void NEB_CAppEventSink::deliverStatus(LUM_CMessage &message) {
  // Pops the values of onFileTransferStatus: flag is receiving, first is the name, second the
  // path. The item number and the folder flag are popped and dropped.
  unsigned int transfer = message.popUnsigned();
  unsigned int peer = message.popUnsigned();
  char flag = message.popChar();
  message.popInt();
  LUM_CString first, second;
  message.popCString(first);
  message.popCString(second);
  message.popChar();
  char status = message.popChar();
  float fraction = message.popFloat();
  // One check covers all the pops above, so no half-read status reaches a tool.
  if (message.error() != 0) {
    sinkTrace("onTimeSlice", "SDK message error: " + std::to_string(message.error()));
    return;
  }
  if (m_pApplication != nullptr)
    m_pApplication->fireFileControl(transfer, peer, flag, wide(first), wide(second), LUM_VREN_EFtStatus(status),
                                    fraction);
}
