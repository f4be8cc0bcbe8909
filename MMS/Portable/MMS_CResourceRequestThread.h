// The resource manager's share-request worker. Share requests wait in a table and travel
// through the queue (capacity 100) as their id, never as an address. Creating, changing and
// removing network shares is not done on this system, so a request is only taken from the
// table and dropped.
//   0 stop; 1 a share request (its id); 2 the manager is shutting down.
#pragma once

#include "LUM_CString.h"
#include "LUM_MMS_IResourceMgr.h"
#include "MMS_CCommandThread.h"

#include <map>
#include <mutex>

struct MMS_TShareRequest {
  unsigned int transaction = 0;
  unsigned int resource = 0;
  LUM_MMS_EShareRequestType requestType = LUM_MMS_EShareRequestType_REMOVE_SHARE;
  LUM_MMS_ENetworkShareType shareType = LUM_MMS_ENetworkShareType_FOLDER;
  LUM_CString name, path, drive;
  bool flag = false;
};

class MMS_CResourceRequestThread : public MMS_CCommandThread {
public:
  enum ECommand { STOP = 0, REQUEST = 1, SHUTTING_DOWN = 2 };

  MMS_CResourceRequestThread();
  ~MMS_CResourceRequestThread() override;

  void postRequest(const MMS_TShareRequest &request);
  void postShuttingDown();
  // Requests not yet taken by the thread.
  size_t pendingRequests();

protected:
  void onCommand(unsigned char command, LUM_CMessage &message) override;
  void onStopped() override;

private:
  std::mutex m_lock;
  std::map<unsigned int, MMS_TShareRequest> m_requests;
  unsigned int m_nextId = 1;
};
