// The server thread's transactions by xid. Clients that never finish an exchange (a
// RELEASE, a DECLINE, an offer not followed up) would otherwise leave transactions behind
// for ever: a transaction untouched for a minute expires, and at most 64 are kept, the one
// untouched longest dropped first.
#pragma once

#include "DhcpTransaction.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

class CDhcpTransactionTable {
public:
  using Clock = std::chrono::steady_clock;
  static const size_t kMaxTransactions = 64;
  static constexpr std::chrono::seconds kLifetime{60};

  // The transaction for xid, made in state INITIAL when there is none; marks it used at now.
  CDhcpTransaction &find(uint32_t xid, Clock::time_point now);
  void remove(uint32_t xid);
  // Drops every transaction untouched since now - kLifetime.
  void expire(Clock::time_point now);
  // Deletes all, in ascending xid order, calling traceDeleted(xid) for each.
  template <typename F> void clear(F traceDeleted) {
    for (const auto &entry : m_transactions)
      traceDeleted(entry.first);
    m_transactions.clear();
  }
  size_t size() const { return m_transactions.size(); }
  bool contains(uint32_t xid) const { return m_transactions.count(xid) != 0; }

private:
  struct Entry {
    std::unique_ptr<CDhcpTransaction> transaction;
    Clock::time_point lastUsed;
  };
  std::map<uint32_t, Entry> m_transactions;
};
