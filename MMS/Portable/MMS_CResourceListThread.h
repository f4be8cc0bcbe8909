// The resource manager's list worker: receives peers' lists, answers arrivals with the local
// list and forgets the lists of peers that leave, one command at a time in queue order, off
// the middleware's socket threads. Its queue holds 100 commands; a sender waits for room.
//
// A command is a message whose last pushed value is the command byte, then the peer handle:
//   0 stop; 1 a RESOURCES body (sub-code on top); 2 peer gone; 3 peer arrived;
//   4 IPsec status (request id, status byte), nothing to do here.
#pragma once

#include "LUM_VREN_Defs.h"
#include "MMS_CCommandThread.h"

class LUM_MMS_CResourceMgr;

class MMS_CResourceListThread : public MMS_CCommandThread {
public:
  enum ECommand { STOP = 0, RESOURCES = 1, PEER_GONE = 2, PEER_ARRIVED = 3, IPSEC_STATUS = 4 };

  explicit MMS_CResourceListThread(LUM_MMS_CResourceMgr *manager);
  ~MMS_CResourceListThread() override;

  // Takes the message; it ends with the peer handle and the command byte.
  void post(LUM_CMessage *command) { qAddMsg(command); }

protected:
  void onCommand(unsigned char command, LUM_CMessage &message) override;

private:
  LUM_MMS_CResourceMgr *m_pManager;
};
