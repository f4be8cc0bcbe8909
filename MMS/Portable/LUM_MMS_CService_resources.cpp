// The membership service's side of the resource lists: it owns the resource manager and
// hands the list worker what peers send, outside its own lock.
#include "LUM_MMS_CService.h"

#include "LUM_MMS_CResourceMgr.h"
#include "MMS_CResourceListThread.h"

#include <cstring>

HRESULT LUM_MMS_CService::createResourceMgr() {
  CComObject<LUM_MMS_CResourceMgr> *manager = nullptr;
  HRESULT hr = CComObject<LUM_MMS_CResourceMgr>::CreateInstance(&manager);
  if (FAILED(hr))
    return hr;
  CComPtr<LUM_MMS_IResourceMgr> made(manager);
  manager->initialize(this);
  // Peers' callbacks may already run (the service is registered): they find the manager
  // under this object's lock, once it is ready.
  ObjectLock lock(this);
  m_pResourceMgr = made;
  m_pResourceMgrObject = manager;
  return S_OK;
}

// A client may still hold the manager: it is shut down first, so that nothing it does
// reaches this object once it is gone.
void LUM_MMS_CService::releaseResourceMgr() {
  if (m_pResourceMgrObject != nullptr)
    m_pResourceMgrObject->shutdown();
  std::vector<LUM_CMessage *> unsent;
  {
    std::lock_guard<std::mutex> flush(m_resourceFlushLock);
    ObjectLock lock(this);
    m_pResourceMgrObject = nullptr;
    unsent.swap(m_resourceCommands);
  }
  for (LUM_CMessage *command : unsent)
    delete command;
  m_pResourceMgr.Release();
}

STDMETHODIMP LUM_MMS_CService::getResourceMgr(LUM_MMS_IResourceMgr **ppResourceMgr) {
  if (ppResourceMgr == nullptr)
    return E_POINTER;
  *ppResourceMgr = nullptr;
  ObjectLock lock(this);
  if (!m_pResourceMgr)
    return E_FAIL;
  return m_pResourceMgr.CopyTo(ppResourceMgr);
}

void LUM_MMS_CService::queueResourceCommand(LUM_CMessage *command) {
  ObjectLock lock(this);
  if (m_pResourceMgrObject == nullptr) {
    delete command;
    return;
  }
  m_resourceCommands.push_back(command);
}

void LUM_MMS_CService::queuePeerCommand(int command, LUM_VREN_HUid huid) {
  auto *message = new LUM_CMessage();
  message->pushUnsigned(huid);
  message->pushByte(static_cast<unsigned char>(command));
  queueResourceCommand(message);
}

// The worker takes this object's lock for the sender's record, and its queue holds 100
// commands: posting while holding the lock could wait forever. One flush at a time keeps
// the commands in the order they were queued.
void LUM_MMS_CService::flushResourceCommands() {
  std::lock_guard<std::mutex> flush(m_resourceFlushLock);
  std::vector<LUM_CMessage *> commands;
  LUM_MMS_CResourceMgr *manager = nullptr;
  {
    ObjectLock lock(this);
    commands.swap(m_resourceCommands);
    manager = m_pResourceMgrObject;
  }
  for (LUM_CMessage *command : commands) {
    if (manager != nullptr)
      manager->post(command);
    else
      delete command;
  }
}

// A RESOURCES body as an older peer's INITIAL_INFO implies it: no type name, the published
// list when the peer sent one, its list text as the legacy list.
void LUM_MMS_CService::handOverResourceList(LUM_VREN_HUid huid, bool, const LUM_CString &text,
                                            const NEB_CBuffer *block) {
  bool hasBlock = block != nullptr && block->getLength() > 0;
  if (block != nullptr && !hasBlock)
    return;
  auto *command = new LUM_CMessage();
  command->pushCString(LUM_CString());
  unsigned int count = hasBlock ? block->getLength() : 0;
  unsigned char *room = command->pushDirty(count);
  if (count > 0)
    std::memcpy(room, block->getData(), count);
  command->pushCString(text);
  command->pushByte(0);
  command->pushUnsigned(huid);
  command->pushByte(MMS_CResourceListThread::RESOURCES);
  queueResourceCommand(command);
}

void LUM_MMS_CService::onIpsecStatus(LUM_VREN_HUid huid, unsigned int requestId, LUM_VREN_EIpsecStatus status) {
  auto *command = new LUM_CMessage();
  command->pushByte(static_cast<unsigned char>(status));
  command->pushUnsigned(requestId);
  command->pushUnsigned(huid);
  command->pushByte(MMS_CResourceListThread::IPSEC_STATUS);
  queueResourceCommand(command);
  flushResourceCommands();
}
