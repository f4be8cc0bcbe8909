/*
 * Finds or creates transactions by xid and stamps them with the time the caller passes in;
 * eviction and expiry both work from that stamp.
 */
#include "DhcpTransactionTable.h"

CDhcpTransaction &CDhcpTransactionTable::find(uint32_t xid, Clock::time_point now) {
  auto found = m_transactions.find(xid);
  if (found == m_transactions.end()) {
    // Room is made before the insert, so a 65th xid replaces the stalest entry. A reference
    // returned earlier for that entry is then dangling.
    if (m_transactions.size() >= kMaxTransactions) {
      auto oldest = m_transactions.begin();
      for (auto it = m_transactions.begin(); it != m_transactions.end(); ++it)
        if (it->second.lastUsed < oldest->second.lastUsed)
          oldest = it;
      m_transactions.erase(oldest);
    }
    found = m_transactions.emplace(xid, Entry{std::make_unique<CDhcpTransaction>(xid), now}).first;
  }
  found->second.lastUsed = now;
  return *found->second.transaction;
}

void CDhcpTransactionTable::remove(uint32_t xid) { m_transactions.erase(xid); }

void CDhcpTransactionTable::expire(Clock::time_point now) {
  for (auto it = m_transactions.begin(); it != m_transactions.end();) {
    // An entry aged exactly 60 seconds goes too. The iterator comes from erase, because the erased
    // one may not be advanced.
    if (now - it->second.lastUsed >= kLifetime)
      it = m_transactions.erase(it);
    else
      ++it;
  }
}
