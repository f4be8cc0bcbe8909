// The kernel's side of the IPsec tool: for each peer whose rule is in the active policy, the
// XFRM policies of the rule's filters (both directions) and one ESP state each way, with keys
// derived from the rule's pre-shared key. What is installed is recorded without any key (peer,
// own address, the two SPIs, the filters), and recorded before the kernel is touched, as an
// intent that becomes the record once all is in place: a later command, also one after the
// tool was stopped at any point, removes what an intent names, and any object carrying the
// product's mark (XfrmSocket.h) that no record names. Others' objects are never touched. A key
// is installed once: what tells each installed key apart (a fingerprint, never the key) is
// kept, and a key installed before is refused, so that a restart, a restore or a reconnection
// has the peers agree a fresh one instead of starting an earlier key's counter again. While any
// peer is protected, the sharing ports over IPv6 are refused (the rules name IPv4 peers; their
// traffic never goes round them in the clear). Chosen with MARVANE_IPSEC_BACKEND=xfrm.
#pragma once

#include <functional>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace xfrm {

bool kernelBackendSelected();

class KernelAssociations {
public:
  // Writes the records and the used keys where the next command finds them, to the disk; false
  // when it cannot.
  using Persist = std::function<bool(const KernelAssociations &kernel)>;

  // records: what an earlier command recorded (the records() of that run); usedKeys: the
  // fingerprints of the keys installed before (the usedKeys() of that run). persist is called
  // before each change of the kernel that the records must know of first.
  explicit KernelAssociations(std::vector<std::string> records, std::vector<std::string> usedKeys = {},
                              Persist persist = nullptr)
      : m_records(std::move(records)), m_usedKeys(std::move(usedKeys)), m_persist(std::move(persist)) {}
  const std::vector<std::string> &records() const { return m_records; }
  const std::vector<std::string> &usedKeys() const { return m_usedKeys; }
  // The most fingerprints kept; the oldest go first.
  static const size_t kUsedKeysKept = 4096;

  // Takes out what an earlier command left unfinished: what its intents name, and the
  // product's objects that no record names. Answers an error text or empty.
  std::string recover();

  // Protects the traffic of the rule's filters ("0+<peer>:<port>:TCP", "0:<port>+<peer>::TCP"...;
  // one peer) with the key. The same peer with the same keys stays as it is; with others, what
  // was there for it is replaced. A key installed before is refused. Answers an error text,
  // empty on success; a failure leaves nothing of this rule in the kernel.
  std::string protect(const std::vector<std::string> &filters, const std::string &hexKey);
  // From now on protect() installs nothing and answers `why` (a peer already protected with the
  // same keys stays as it is); taking things out goes on.
  void refuseInstalls(std::string why) { m_refusal = std::move(why); }
  // Removes what was installed for every peer not listed. Answers an error text or empty.
  std::string keepOnly(const std::vector<std::string> &peers);

  // Whether an item is one records() may hold: what was installed for a peer, the intent of a
  // run, the refusals over IPv6, each in the form this class writes.
  static bool isRecord(const std::string &item);

  // The peer a rule's filters name, empty when they name none or several, or one of them is
  // not a filter this backend can install.
  static std::string peerOf(const std::vector<std::string> &filters);

private:
  bool persist() const { return !m_persist || m_persist(*this); }
  bool usedBefore(const std::string &fingerprint) const;
  void noteUsed(const std::string &fingerprint);
  std::string refuseIpv6Sharing();
  std::vector<std::string> m_records;
  std::vector<std::string> m_usedKeys;
  Persist m_persist;
  std::string m_refusal;
};

} // namespace xfrm
