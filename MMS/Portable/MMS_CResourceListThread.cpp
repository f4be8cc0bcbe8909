/*
 * Passes each queued command on to the resource manager; the peer handle is popped first, which
 * leaves a RESOURCES message holding just its body.
 */
#include "MMS_CResourceListThread.h"

#include "LUM_MMS_CResourceMgr.h"

#include "LUM_CMessage.h"

MMS_CResourceListThread::MMS_CResourceListThread(LUM_MMS_CResourceMgr *manager) : m_pManager(manager) {}

// Stopped here because onCommand no longer reaches this class once this destructor has ended.
MMS_CResourceListThread::~MMS_CResourceListThread() { stopAndWait(); }

void MMS_CResourceListThread::onCommand(unsigned char command, LUM_CMessage &message) {
  LUM_VREN_HUid huid = message.popUnsigned();
  switch (command) {
  case RESOURCES:
    m_pManager->onResourceMessage(huid, message);
    break;
  case PEER_GONE:
    m_pManager->onPeerGone(huid);
    break;
  case PEER_ARRIVED:
    m_pManager->sendResourceList(huid);
    break;
  default: // IPsec status: nothing waits for it here
    break;
  }
}
