// A peer's connect address: the kind of connector and the address for that kind, the
// attempt id that groups the addresses heard in one presence datagram, and two flags for
// peers added by address. A value: copies own their own address records.
#pragma once

#include <windows.h>

#include "LUM_CString.h"
#include "LUM_CUid.h"

enum nia_EConnectorTypes {
  Ect_NONE = 0,
  Ect_TCPIP = 1,
  Ect_BT = 2, // declared, never built
  Ect_SHARED_MEMORY = 3
};

struct nia_TIPAddress {
  unsigned int m_uPort = 0;
  TCHAR m_szIPAddr[20] = {}; // dotted text, at most 19 characters
};

struct nia_TBTAddress {
  int m_iValue = 0;
};

struct nia_TShMemAddress {
  int m_iFirst = 0;
  int m_iSecond = 0;
};

class nia_CUCA {
public:
  nia_CUCA();
  explicit nia_CUCA(const nia_TIPAddress &address);
  // Builds a TCP/IP address; a text longer than 19 characters is cut.
  nia_CUCA(const TCHAR *ipText, unsigned int port);
#ifdef MARVANE_HANDHELD
  nia_CUCA(nia_EConnectorTypes type, int first, int second);
  void setSharedMemoryAddress(int first, int second);
#endif
  nia_CUCA(const nia_CUCA &other);
  virtual ~nia_CUCA();

  nia_CUCA &operator=(const nia_CUCA &other);
  // Type and address only: attempt ids and flags do not count.
  bool operator==(const nia_CUCA &other) const;
  bool sameConnectAddress(const nia_CUCA &other) const;
  // Leaves text unchanged when the address record is missing.
  void getAddressString(LUM_CString &text, bool withType) const;

  nia_EConnectorTypes getConnectorType() const { return m_eConnectorType; }
  const nia_TIPAddress *getIPAddress() const { return m_psIPAddr; }

  void setAttemptId(const LUM_CUid &attemptId);
  bool isSameAttempt(const nia_CUCA &other) const;
  const LUM_CUid &getAttemptId() const { return m_cAttemptId; }
  bool getAddedByAddress() const { return m_bAddedByAddress; }
  void setAddedByAddress(bool added) { m_bAddedByAddress = added; }
  void setReportFailure() { m_bReportFailure = true; }
  void clearReportFailure() { m_bReportFailure = false; }
  bool getReportFailure() const { return m_bReportFailure; }

private:
  void freeRecords();

  nia_EConnectorTypes m_eConnectorType;
  nia_TIPAddress *m_psIPAddr;
  nia_TBTAddress *m_psBTAddr;
  nia_TShMemAddress *m_psShMemAddr;
  LUM_CUid m_cAttemptId;
  bool m_bAttemptIdSet;
  bool m_bAddedByAddress;
  bool m_bReportFailure;
};
