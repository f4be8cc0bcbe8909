/*
 * Implements the address as a tagged value: the connector type says which of three heap records
 * counts, and copying, comparing and printing branch on it. The other constructors first run the
 * default one, so the record pointers are null before anything is filled in. Assignment is the one
 * place that replaces records, and the copy constructor goes through it. A set type does not
 * guarantee a record, so code that reads one tests the pointer first.
 */
#include "nia_CUCA.h"

#include <tchar.h>

#include "VREN_Report.h"
#include "VREN_InternalResults.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/portable/nia_CUCA"), _T("nia_CUCA"));

bool sameIP(const nia_TIPAddress &a, const nia_TIPAddress &b) {
  return a.m_uPort == b.m_uPort && _tcscmp(a.m_szIPAddr, b.m_szIPAddr) == 0;
}

void copyIPText(TCHAR (&target)[20], const TCHAR *text) {
  _tcsncpy(target, text, 19);
  // _tcsncpy writes no terminator when the text has 19 or more characters; a text of 25 keeps its
  // first 19 and ends here.
  target[19] = 0;
}
} // namespace

nia_CUCA::nia_CUCA()
    : m_eConnectorType(Ect_NONE), m_psIPAddr(nullptr), m_psBTAddr(nullptr), m_psShMemAddr(nullptr),
      m_bAttemptIdSet(false), m_bAddedByAddress(false), m_bReportFailure(false) {}

nia_CUCA::nia_CUCA(const nia_TIPAddress &address) : nia_CUCA() {
  m_eConnectorType = Ect_TCPIP;
  m_psIPAddr = new nia_TIPAddress(address);
  // The caller's array may be full without a terminator, and sameIP() and getAddressString() read
  // it as a string.
  m_psIPAddr->m_szIPAddr[19] = 0;
}

nia_CUCA::nia_CUCA(const TCHAR *ipText, unsigned int port) : nia_CUCA() {
  m_eConnectorType = Ect_TCPIP;
  m_psIPAddr = new nia_TIPAddress;
  m_psIPAddr->m_uPort = port;
  // A null text still yields a record, with an empty address and the given port.
  copyIPText(m_psIPAddr->m_szIPAddr, ipText != nullptr ? ipText : _T(""));
}

#ifdef MARVANE_HANDHELD
nia_CUCA::nia_CUCA(nia_EConnectorTypes type, int first, int second) : nia_CUCA() {
  if (type != Ect_SHARED_MEMORY)
    kReport.report(_T("constructor( nia_EConnectorTypes, int, int )"), 0, 0,
                   _T("assertion failed: t == Ect_SHARED_MEMORY"));
  m_eConnectorType = Ect_SHARED_MEMORY;
  m_psShMemAddr = new nia_TShMemAddress{first, second};
}

// Assigns a fresh object, so the attempt id and both flags go back to their defaults along with
// the address change.
void nia_CUCA::setSharedMemoryAddress(int first, int second) {
  *this = nia_CUCA(Ect_SHARED_MEMORY, first, second);
}
#endif

// The pointers must be null before the assignment, because it frees whatever they hold.
nia_CUCA::nia_CUCA(const nia_CUCA &other) : nia_CUCA() { *this = other; }

nia_CUCA::~nia_CUCA() { freeRecords(); }

void nia_CUCA::freeRecords() {
  delete m_psIPAddr;
  delete m_psBTAddr;
  delete m_psShMemAddr;
  // Assignment may add no new record after this, and the destructor would then delete the old
  // pointer a second time.
  m_psIPAddr = nullptr;
  m_psBTAddr = nullptr;
  m_psShMemAddr = nullptr;
}

nia_CUCA &nia_CUCA::operator=(const nia_CUCA &other) {
  if (this == &other)
    return *this;
  m_cAttemptId = other.m_cAttemptId;
  m_bAttemptIdSet = other.m_bAttemptIdSet;
  m_bAddedByAddress = other.m_bAddedByAddress;
  m_bReportFailure = other.m_bReportFailure;
  m_eConnectorType = other.m_eConnectorType;
  freeRecords();
  switch (m_eConnectorType) {
  case Ect_TCPIP:
    if (other.m_psIPAddr != nullptr)
      m_psIPAddr = new nia_TIPAddress(*other.m_psIPAddr);
    break;
  case Ect_SHARED_MEMORY:
    if (other.m_psShMemAddr != nullptr)
      m_psShMemAddr = new nia_TShMemAddress(*other.m_psShMemAddr);
    break;
  case Ect_BT:
    kReport.report(_T("operator="), VREN_NIA_ERROR, 0, _T("BT not done"));
    break;
  default:
    kReport.report(_T("operator ="), VREN_NIA_ERROR, 0, _T("bad case"));
    break;
  }
  return *this;
}

bool nia_CUCA::operator==(const nia_CUCA &other) const {
  if (m_eConnectorType != other.m_eConnectorType)
    return false;
  // Two missing records count as equal, one missing record as different; equal() runs only with
  // both present.
  auto compare = [](const auto *a, const auto *b, auto equal) {
    if (a == nullptr || b == nullptr)
      return a == nullptr && b == nullptr;
    return equal(*a, *b);
  };
  switch (m_eConnectorType) {
  case Ect_TCPIP:
    return compare(m_psIPAddr, other.m_psIPAddr, sameIP);
  case Ect_BT:
    return compare(m_psBTAddr, other.m_psBTAddr,
                   [](const nia_TBTAddress &a, const nia_TBTAddress &b) { return a.m_iValue == b.m_iValue; });
  case Ect_SHARED_MEMORY:
    return compare(m_psShMemAddr, other.m_psShMemAddr, [](const nia_TShMemAddress &a, const nia_TShMemAddress &b) {
      return a.m_iFirst == b.m_iFirst && a.m_iSecond == b.m_iSecond;
    });
  default:
    kReport.report(_T("operator=="), VREN_NIA_ERROR, 0, _T("bad m_connectorType"));
    return false;
  }
}

// Looser than operator== on shared memory, where 5-1 and 5-2 match here but differ there, and
// stricter on a missing record, which matches nothing, not even another missing one.
bool nia_CUCA::sameConnectAddress(const nia_CUCA &other) const {
  if (m_eConnectorType != other.m_eConnectorType)
    return false;
  switch (m_eConnectorType) {
  case Ect_TCPIP:
    return m_psIPAddr != nullptr && other.m_psIPAddr != nullptr && sameIP(*m_psIPAddr, *other.m_psIPAddr);
  case Ect_BT:
    return m_psBTAddr != nullptr && other.m_psBTAddr != nullptr && m_psBTAddr->m_iValue == other.m_psBTAddr->m_iValue;
  case Ect_SHARED_MEMORY:
    // Only the first number names the peer; the second may differ between its addresses.
    return m_psShMemAddr != nullptr && other.m_psShMemAddr != nullptr &&
           m_psShMemAddr->m_iFirst == other.m_psShMemAddr->m_iFirst;
  default:
    kReport.report(_T("sameConnectAddress"), VREN_NIA_ERROR, 0, _T("bad case"));
    return false;
  }
}

void nia_CUCA::getAddressString(LUM_CString &text, bool withType) const {
  switch (m_eConnectorType) {
  case Ect_NONE:
    text = _T("(No address set)");
    return;
  case Ect_TCPIP:
    if (m_psIPAddr == nullptr) {
      kReport.report(_T("getAddressString"), VREN_NIA_ERROR, 0, _T("m_psIPAddr is NULL"));
      return;
    }
    text.sprintf(_T("%s:%d%s"), m_psIPAddr->m_szIPAddr, static_cast<int>(m_psIPAddr->m_uPort),
                 withType ? _T("(TCPIP)") : _T(""));
    return;
  case Ect_SHARED_MEMORY:
    if (m_psShMemAddr == nullptr) {
      kReport.report(_T("getAddressString"), VREN_NIA_ERROR, 0, _T("m_psShMemAddr is NULL"));
      return;
    }
    text.sprintf(_T("%d-%d%s"), m_psShMemAddr->m_iFirst, m_psShMemAddr->m_iSecond,
                 withType ? _T("(SharedMem)") : _T(""));
    return;
  case Ect_BT:
    kReport.report(_T("getAddressString"), VREN_NIA_ERROR, 0, _T("not implememted"));
    return;
  default:
    text = _T("(Address not init)");
    return;
  }
}

void nia_CUCA::setAttemptId(const LUM_CUid &attemptId) {
  m_cAttemptId = attemptId;
  m_bAttemptIdSet = true;
}

// Both sides must have been given an id: two addresses without one do not belong to the same
// attempt, even if their default ids compare equal.
bool nia_CUCA::isSameAttempt(const nia_CUCA &other) const {
  return m_bAttemptIdSet && other.m_bAttemptIdSet && m_cAttemptId == other.m_cAttemptId;
}
