// The IPsec policy command-line tools. It understands the commands the system gives, keeps
// the policies in the machine's IPsec policy store in the registry, appends every command it
// receives to <machine folder>/ipsec-tools.log (program name and arguments, tab-separated)
// and prints the tool's success line. By default that store is all there is (a stand-in,
// which keeps a rule's key with it); with MARVANE_IPSEC_BACKEND=xfrm the kernel protects the
// traffic of the active policy's rules (xfrm/KernelAssociations.h) and no key is stored.
//
// The pre-shared key is never taken from the command line: "-a PRESHARE:-" reads it from
// standard input, and a key anywhere else on the command line is refused.
// A test makes a command fail by writing a text into <machine folder>/ipsec-tools.fail:
// every command whose arguments contain that text prints an error instead.
#include "win32_error.h"
#include "win32_registry.h"
#include "win32_registry_file.h"
#include "xfrm/KernelAssociations.h"
#include "win32_svc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const kStorePath = "SOFTWARE\\Policies\\Microsoft\\Windows\\IPSec\\Policy\\Local";
const char *const kSuccess = "\r\nThe command completed successfully.\r\n";

struct Command {
  std::string policy;
  std::string rule;
  std::vector<std::string> filters;
  std::string offer;
  std::string auth;
  std::string mainModeSuite;
  std::string mainModeLifetime;
  bool registry = false;
  bool activate = false;
  bool deactivate = false;
  bool remove = false;
};

int failWith(const std::string &text) {
  std::cout << "ERROR: " << text << "\r\n";
  return 1;
}

// A key given on the command line against the rules is never written down.
std::string loggable(const std::string &arg) {
  if (arg.rfind("PRESHARE:", 0) == 0 && arg != "PRESHARE:-")
    return "PRESHARE:(refused)";
  return arg;
}

void appendLog(const std::vector<std::string> &args) {
  std::string line = IPSEC_TOOL_NAME;
  for (const auto &arg : args)
    line += "\t" + loggable(arg);
  line += "\n";
  std::error_code ignoredError;
  std::filesystem::create_directories(win32::machineStateFolder(), ignoredError);
  std::string path = win32::machineStateFolder() + "/ipsec-tools.log";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  // One line appended whole lands whole: the lock only keeps the lines of tools running at once
  // apart, and is waited for a while at most.
  win32::lockWithin(fd, LOCK_EX, win32::kTurnMilliseconds);
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

bool failureRequested(const std::vector<std::string> &args) {
  std::ifstream file(win32::machineStateFolder() + "/ipsec-tools.fail");
  std::string pattern;
  if (!std::getline(file, pattern) || pattern.empty())
    return false;
  for (const auto &arg : args)
    if (arg.find(pattern) != std::string::npos)
      return true;
  return false;
}

bool parse(const std::vector<std::string> &args, Command &command, std::string &error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    auto next = [&](std::string &target) {
      if (i + 1 >= args.size())
        return false;
      target = args[++i];
      return true;
    };
    bool ok = true;
    if (arg == "-w") {
      std::string where;
      ok = next(where);
      command.registry = where == "REG";
    } else if (arg == "-p")
      ok = next(command.policy);
    else if (arg == "-r")
      ok = next(command.rule);
    else if (arg == "-n")
      ok = next(command.offer);
    else if (arg == "-a")
      ok = next(command.auth);
    else if (arg == "-1s")
      ok = next(command.mainModeSuite);
    else if (arg == "-1k")
      ok = next(command.mainModeLifetime);
    else if (arg == "-x")
      command.activate = true;
    else if (arg == "-y")
      command.deactivate = true;
    else if (arg == "-o")
      command.remove = true;
    else if (arg == "-f") {
      while (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-')
        command.filters.push_back(args[++i]);
      ok = !command.filters.empty();
    } else {
      error = "unknown option " + arg;
      return false;
    }
    if (!ok) {
      error = "option " + arg + " needs a value";
      return false;
    }
  }
  if (!command.registry || command.policy.empty()) {
    error = "only -w REG with a policy name -p is supported";
    return false;
  }
  if (!command.rule.empty() && (command.filters.empty() || command.offer.empty() || command.auth.empty())) {
    error = "a rule needs -f, -n and -a";
    return false;
  }
  if (!command.auth.empty() && command.auth != "PRESHARE:-") {
    error = "authentication must be PRESHARE:- with the key on standard input";
    return false;
  }
  return true;
}

// --- the policy store ---------------------------------------------------------------

class Key {
public:
  Key() = default;
  explicit Key(const std::string &path) {
    m_result =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    if (m_result != ERROR_SUCCESS)
      m_key = nullptr;
  }
  ~Key() {
    if (m_key)
      RegCloseKey(m_key);
  }
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  bool valid() const { return m_key != nullptr; }
  // The registry's answer to opening the key.
  LONG result() const { return m_result; }
  HKEY get() const { return m_key; }

  std::string getString(const char *name) const {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
      return std::string();
    std::string value(size, '\0');
    if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &size) != ERROR_SUCCESS)
      return std::string();
    return std::string(value.c_str());
  }
  // The value's type and bytes as stored, and the registry's answer (ERROR_FILE_NOT_FOUND when
  // there is no such value).
  LONG getRaw(const char *name, DWORD &type, std::string &bytes) const {
    if (!m_key)
      return ERROR_INVALID_HANDLE;
    DWORD size = 0;
    LONG result = RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
      return result;
    bytes.assign(size, '\0');
    result = RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE *>(bytes.data()), &size);
    bytes.resize(std::min<size_t>(size, bytes.size()));
    return result;
  }
  // The registry's answer to writing a list, in `result`.
  bool setMulti(const char *name, const std::vector<std::string> &items, LONG &result) {
    std::string block;
    for (const auto &item : items)
      block += item + '\0';
    block += '\0';
    if (items.empty())
      block += '\0';
    result = m_key ? RegSetValueExA(m_key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(block.data()),
                                    static_cast<DWORD>(block.size()))
                   : m_result;
    return result == ERROR_SUCCESS;
  }
  std::vector<std::string> getMulti(const char *name) const {
    DWORD type = 0, size = 0;
    std::vector<std::string> items;
    if (RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
      return items;
    std::string block(size, '\0');
    if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE *>(block.data()), &size) != ERROR_SUCCESS)
      return items;
    size_t pos = 0;
    while (pos < block.size() && block[pos] != '\0') {
      std::string item(block.c_str() + pos);
      items.push_back(item);
      pos += item.size() + 1;
    }
    return items;
  }
  void setString(const char *name, const std::string &value) {
    RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  bool setMulti(const char *name, const std::vector<std::string> &items) {
    LONG ignored = ERROR_SUCCESS;
    return setMulti(name, items, ignored);
  }
  std::vector<std::string> subKeys() const {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
      char name[256];
      DWORD length = sizeof(name);
      if (RegEnumKeyExA(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.push_back(name);
    }
    return names;
  }

private:
  HKEY m_key = nullptr;
  LONG m_result = ERROR_INVALID_HANDLE;
};

std::string storePath() { return kStorePath; }
std::string reference(const std::string &subKey) { return storePath() + "\\" + subKey; }

std::string newId() {
  std::random_device random;
  char text[40];
  snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%04x%08x", random(), random() & 0xffff, random() & 0xffff,
           random() & 0xffff, random() & 0xffff, random());
  return text;
}

void deleteTree(const std::string &path) {
  if (path.empty())
    return;
  {
    Key key(path);
    if (!key.valid())
      return;
    for (const auto &child : key.subKeys())
      deleteTree(path + "\\" + child);
  }
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

std::string findPolicy(const std::string &name) {
  Key store(storePath());
  for (const auto &child : store.subKeys()) {
    if (child.rfind("ipsecPolicy{", 0) != 0)
      continue;
    Key policy(reference(child));
    if (policy.getString("ipsecName") == name)
      return reference(child);
  }
  return std::string();
}

std::string createPolicy(const Command &command) {
  std::string policyRef = reference("ipsecPolicy{" + newId() + "}");
  std::string isakmpRef = reference("ipsecISAKMPPolicy{" + newId() + "}");
  // The main-mode object stays unnamed, so a lookup by policy name finds only the policy.
  Key isakmp(isakmpRef);
  Key policy(policyRef);
  policy.setString("ipsecName", command.policy);
  policy.setString("ipsecISAKMPReference", isakmpRef);
  policy.setMulti("ipsecNFAReference", {});
  return policyRef;
}

bool readKey(std::string &key) {
  std::getline(std::cin, key);
  while (!key.empty() && (key.back() == '\r' || key.back() == '\n'))
    key.pop_back();
  return !key.empty();
}

int addRule(const std::string &policyRef, const Command &command, const std::string &key) {
  Key policy(policyRef);
  std::vector<std::string> rules = policy.getMulti("ipsecNFAReference");
  // A rule of the same name is replaced.
  for (auto it = rules.begin(); it != rules.end();) {
    Key existing(*it);
    if (existing.getString("ipsecName") == command.rule) {
      deleteTree(existing.getString("ipsecNegotiationPolicyReference"));
      deleteTree(*it);
      it = rules.erase(it);
    } else {
      ++it;
    }
  }
  std::string negoRef = reference("ipsecNegotiationPolicy{" + newId() + "}");
  Key nego(negoRef);
  nego.setString("ipsecName", command.rule);
  nego.setString("ipsecOffer", command.offer);
  std::string ruleRef = reference("ipsecNFA{" + newId() + "}");
  Key rule(ruleRef);
  rule.setString("ipsecName", command.rule);
  rule.setMulti("ipsecFilters", command.filters);
  rule.setString("ipsecNegotiationPolicyReference", negoRef);
  if (!xfrm::kernelBackendSelected())
    rule.setString("ipsecPresharedKey", key);
  rules.push_back(ruleRef);
  policy.setMulti("ipsecNFAReference", rules);
  if (!command.mainModeSuite.empty()) {
    Key isakmp(policy.getString("ipsecISAKMPReference"));
    isakmp.setString("ipsecMainModeSuite", command.mainModeSuite);
    isakmp.setString("ipsecMainModeLifetime", command.mainModeLifetime);
  }
  return 0;
}

// The Windows 2000 tool leaves a deleted policy's main-mode and negotiation objects behind.
bool leavesObjectsBehind() { return std::strcmp(IPSEC_TOOL_NAME, "ipsecpol") == 0; }

int removePolicy(const std::string &policyRef) {
  Key store(storePath());
  Key policy(policyRef);
  for (const auto &ruleRef : policy.getMulti("ipsecNFAReference")) {
    Key rule(ruleRef);
    if (!leavesObjectsBehind())
      deleteTree(rule.getString("ipsecNegotiationPolicyReference"));
    deleteTree(ruleRef);
  }
  if (!leavesObjectsBehind())
    deleteTree(policy.getString("ipsecISAKMPReference"));
  if (store.getString("ActivePolicy") == policyRef)
    RegDeleteValueA(store.get(), "ActivePolicy");
  deleteTree(policyRef);
  return 0;
}

const char kRecordsValue[] = "KernelAssociations";
const char kUsedKeysValue[] = "KernelKeysUsed";

bool isFingerprint(const std::string &item) {
  return item.size() == 32 && item.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One of the tool's lists as the registry holds it.
struct StoredList {
  bool present = false;
  std::vector<std::string> items;
  std::string damage;              // what is wrong with it; empty when nothing is
  LONG unreadable = ERROR_SUCCESS; // the registry's answer when it could not be read
};

// A list of the tool's own: a list of strings closed by its two zeros (an empty one is its two
// zeros, or one), each item of the form the tool writes, none empty. Anything else is damage,
// which gives no items: a damaged list never reads as a shorter one.
StoredList readList(const Key &store, const char *name, bool (*wellFormed)(const std::string &), const char *kind) {
  StoredList list;
  DWORD type = 0;
  std::string bytes;
  const LONG result = store.getRaw(name, type, bytes);
  if (result == ERROR_FILE_NOT_FOUND)
    return list;
  list.present = true;
  if (result != ERROR_SUCCESS) {
    list.unreadable = result;
    return list;
  }
  if (type != REG_MULTI_SZ) {
    list.damage = "it is not a list of strings (value type " + std::to_string(type) + ")";
    return list;
  }
  if (bytes == std::string(1, '\0') || bytes == std::string(2, '\0'))
    return list;
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, std::string(2, '\0')) != 0) {
    list.damage = "it is cut: the list does not end";
    return list;
  }
  std::vector<std::string> items;
  for (size_t pos = 0; pos < bytes.size() - 1;) {
    const size_t zero = bytes.find('\0', pos);
    const std::string item = bytes.substr(pos, zero - pos);
    if (item.empty() || !wellFormed(item)) {
      list.damage =
          "item " + std::to_string(items.size() + 1) + (item.empty() ? " is empty" : " is not " + std::string(kind));
      return list;
    }
    items.push_back(item);
    pos = zero + 1;
  }
  list.items = items;
  return list;
}

// What the tool finds of its records: the associations it installed (and the intents of runs
// stopped midway) and the fingerprints of every key it installed.
struct Records {
  StoredList installed;
  StoredList used;
  std::string damage; // what is wrong with the two together; empty when nothing is
};

// A store where nothing was installed yet has neither value. Once the tool installed a key,
// both are there and the used keys name it for good (the tool never writes an empty list of
// them): the records that name nothing after the last peer left still stand beside the keys
// used. So a damaged list of records, or records (an empty list included) beside used keys that
// are missing or empty, are damage: only an administrator's deleting both starts afresh.
Records readRecords(const Key &store) {
  Records records;
  records.installed = readList(store, kRecordsValue, xfrm::KernelAssociations::isRecord, "a record of the tool's");
  records.used = readList(store, kUsedKeysValue, isFingerprint, "a key's fingerprint");
  if (records.installed.unreadable != ERROR_SUCCESS || records.used.unreadable != ERROR_SUCCESS)
    return records;
  if (!records.used.damage.empty())
    records.damage = records.used.damage;
  else if (!records.installed.damage.empty())
    records.damage = "the records of installed associations beside it (value " + std::string(kRecordsValue) +
                     ") are damaged: " + records.installed.damage;
  else if (records.installed.present && !records.used.present)
    records.damage = "it is missing while the records of installed associations are there";
  else if (records.installed.present && records.used.items.empty())
    records.damage = "it is an empty list while the records of installed associations are there (naming " +
                     std::to_string(records.installed.items.size()) +
                     (records.installed.items.size() == 1 ? " item)" : " items)");
  else if (records.used.present && records.used.items.empty())
    records.damage = "it is an empty list";
  return records;
}

std::string usedKeysDamaged(const std::string &what) {
  return std::string("the IPsec tool's record of used keys (value ") + kUsedKeysValue + " of HKEY_LOCAL_MACHINE\\" +
         kStorePath + ") is damaged: " + what +
         ". No key is installed until it is repaired: an administrator stops the Marvane Admin service (ZIVEve, which "
         "takes its associations out), then deletes that value and " +
         kRecordsValue + " beside it; the product's IPsec objects are then taken out of the kernel and the peers "
                         "agree fresh keys";
}

// The registry's text for a code, without its line end; empty when it has none.
std::string registryErrorText(LONG code) {
  char text[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0, text,
                     sizeof(text), nullptr) == 0)
    return std::string();
  std::string line(text);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.pop_back();
  return line;
}

// The machine's registry file, which holds the policy store and the tool's records, cannot be
// read or written: nothing the tool would answer about the kernel could be trusted.
std::string registryUnusable(LONG code) {
  const std::string text = registryErrorText(code);
  return "the machine's registry file " + win32::machineRegistryFile() +
         " cannot be read or written (registry error " + std::to_string(code) + (text.empty() ? "" : ": " + text) +
         "); it holds the IPsec policy store and the IPsec tool's records of installed associations and used keys. "
         "Nothing is changed until it is repaired: an administrator stops the Marvane Admin service (ZIVEve), then "
         "puts back a copy of that file from before the damage, or moves it aside and reinstalls the package "
         "(apt-get install --reinstall marvane), which registers its parts in a fresh one; the tool's next command "
         "then takes the product's IPsec objects out of the kernel, and the peers agree fresh keys";
}

// Brings the kernel in line with the active policy: first what an earlier command left
// unfinished is taken out; then the commanded rule (when the command succeeded and its policy
// is active) is protected with its key, and a command that deactivates or deletes a policy
// takes out what was installed for peers the active policy no longer names. Activating a
// policy takes nothing out: the manager moves its peers into a new policy one rule at a time
// and deletes the old one last, and the peers still to come keep their states (and counters)
// meanwhile, since their keys cannot be installed again. The records and the used keys reach
// the disk before each change of the kernel. A damaged record of used keys refuses every
// install and is left as it is for the administrator; taking things out goes on. A store the
// registry cannot read leaves the kernel as it is.
int applyToKernel(const Command &command, const std::string &key, bool commandSucceeded) {
  Key store(storePath());
  if (!store.valid())
    return failWith(registryUnusable(store.result()));
  const Records stored = readRecords(store);
  if (stored.installed.unreadable != ERROR_SUCCESS)
    return failWith(registryUnusable(stored.installed.unreadable));
  if (stored.used.unreadable != ERROR_SUCCESS)
    return failWith(registryUnusable(stored.used.unreadable));
  const bool damaged = !stored.damage.empty();
  LONG writeError = ERROR_SUCCESS;
  // The used keys first: stopped between the two, the records name no key the used keys miss.
  // Damaged records are left as they are for the administrator, and so are the used keys beside
  // any damage; a store where nothing was installed stays without either.
  auto persist = [&store, &stored, damaged, &writeError](const xfrm::KernelAssociations &kernel) {
    LONG result = ERROR_SUCCESS;
    bool ok = true;
    if (!damaged && !kernel.usedKeys().empty())
      ok = store.setMulti(kUsedKeysValue, kernel.usedKeys(), result);
    if (ok && stored.installed.damage.empty() && (!kernel.usedKeys().empty() || damaged))
      ok = store.setMulti(kRecordsValue, kernel.records(), result);
    if (ok) {
      result = RegFlushKey(store.get());
      ok = result == ERROR_SUCCESS;
    }
    if (!ok && writeError == ERROR_SUCCESS)
      writeError = result;
    return ok;
  };
  xfrm::KernelAssociations kernel(stored.installed.items, stored.used.items, persist);
  if (damaged)
    kernel.refuseInstalls(usedKeysDamaged(stored.damage));
  std::string error = kernel.recover();
  const std::string active = store.getString("ActivePolicy");
  std::vector<std::string> peers;
  if (!active.empty()) {
    Key policy(active);
    for (const auto &ruleRef : policy.getMulti("ipsecNFAReference")) {
      Key rule(ruleRef);
      peers.push_back(xfrm::KernelAssociations::peerOf(rule.getMulti("ipsecFilters")));
    }
  }
  if (commandSucceeded && !command.rule.empty() && !active.empty() && active == findPolicy(command.policy)) {
    const std::string protection = kernel.protect(command.filters, key);
    if (error.empty())
      error = protection;
  }
  std::string removal =
      commandSucceeded && (command.deactivate || command.remove) ? kernel.keepOnly(peers) : std::string();
  persist(kernel);
  if (error.empty())
    error = removal;
  if (writeError != ERROR_SUCCESS)
    error = registryUnusable(writeError);
  return error.empty() ? 0 : failWith(error);
}

int run(const Command &command, const std::string &key) {
  std::string policyRef = findPolicy(command.policy);
  if (command.remove) {
    if (policyRef.empty())
      return failWith("policy \"" + command.policy + "\" not found");
    return removePolicy(policyRef);
  }
  if (policyRef.empty()) {
    if (command.deactivate)
      return failWith("policy \"" + command.policy + "\" not found");
    policyRef = createPolicy(command);
  }
  if (!command.rule.empty()) {
    int result = addRule(policyRef, command, key);
    if (result != 0)
      return result;
  }
  Key store(storePath());
  if (command.activate)
    store.setString("ActivePolicy", policyRef);
  if (command.deactivate && store.getString("ActivePolicy") == policyRef)
    RegDeleteValueA(store.get(), "ActivePolicy");
  return 0;
}

int runAndApply(const Command &command) {
  {
    const Key store(storePath());
    if (!store.valid())
      return failWith(registryUnusable(store.result()));
  }
  std::string key;
  if (!command.rule.empty() && !readKey(key))
    return failWith("no pre-shared key on standard input");
  int result = run(command, key);
  // also after a failed command: what an earlier one left unfinished is taken out
  if (xfrm::kernelBackendSelected()) {
    const int applied = applyToKernel(command, key, result == 0);
    if (result == 0)
      result = applied;
  }
  std::fill(key.begin(), key.end(), '\0');
  return result;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  appendLog(args);
  if (failureRequested(args))
    return failWith("the command failed");
  Command command;
  std::string error;
  if (!parse(args, command, error))
    return failWith(error);
  int result = runAndApply(command);
  if (result == 0)
    std::cout << kSuccess;
  return result;
}
