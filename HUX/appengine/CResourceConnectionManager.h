// Connects the user to a folder or printer a peer shares: asks the resource manager to connect,
// shows a pager while it works, and on the outcome opens the folder, reports the printer or
// says why it failed. Requests are matched to outcomes by their connect transaction.
// User-interface thread only; a process-wide singleton.
#pragma once

#include <afxwin.h>

#include "GSI_Records.h"
#include "LUM_CArray.h"

class CfrmPagerProgress;

class CResourceConnectionManager {
public:
  struct TConnectRequest {
    UINT hPeer;
    UINT hTransaction;
    UINT hResource;
    int eShareType; // 0 folder, 1 printer
    CfrmPagerProgress *pager;
  };

  static CResourceConnectionManager *getInstance();
  static void release();
  virtual ~CResourceConnectionManager();

  // The number of pending requests with the new one, 0 without a resource manager, or the
  // failing result.
  int connectToResource(UINT peer, UINT resource, int shareType);
  // Deletes the record in every case.
  void onConnectStatus(CConnectStatusRecord *record);
  void openConnectedResource(UINT peer, UINT resource);

  int pendingCount() const { return m_requests.getNumberOfElements(); }

private:
  CResourceConnectionManager();

  // Heap copies in order of request (capacity 8, doubled when full).
  LUM_CArray<TConnectRequest> m_requests;
  UINT m_uRMEvent;
  static CResourceConnectionManager *s_pInstance;
};
