/*
 * Manages one local account and the random password that belongs to it. addUser and setNewPassword
 * both draw a password with newPassword, set it on the account, and only then pass it to
 * commitPassword, so getPassword returns the last one the account accepted. removeUser has
 * CAclManipulator clear the account's access entries before the account itself goes. The account
 * is looked up by name on each call and its uid is not kept. g_instanceLock guards the shared
 * pointer, while m_lock guards only the password text.
 */
#include "CMarvaneUser.h"

#include "CAclManipulator.h"
#include "NEB_PWS_Trace.h"

#include "LUM_CSystem.h"

#include "win32_account.h"
#include "win32_crypt.h"

#include <string.h>

namespace {

const char kComment[] = "Allows authenticated Marvane users access to specific shared folders.";
const unsigned int kPasswordBytes = 32;

std::mutex g_instanceLock;
std::shared_ptr<CMarvaneUser> g_instance;

// The bytes are overwritten before clear, which by itself only sets the length to zero and leaves
// the characters in memory. explicit_bzero is used because a plain memset before the end of a
// string's life may be optimised away.
void wipe(std::string &text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void trace(const char *method, const LUM_CString &text) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CMarvaneUser", method, text);
}

} // namespace

std::shared_ptr<CMarvaneUser> CMarvaneUser::getInstance() {
  std::lock_guard guard(g_instanceLock);
  if (!g_instance)
    g_instance = std::make_shared<CMarvaneUser>();
  return g_instance;
}

void CMarvaneUser::releaseInstance() {
  // Declared before the guard so that it is destroyed after it: the lock is already released when
  // the last reference goes and the destructor runs. Callers still holding a reference keep the
  // old object alive.
  std::shared_ptr<CMarvaneUser> dropped;
  std::lock_guard guard(g_instanceLock);
  dropped.swap(g_instance);
}

CMarvaneUser::CMarvaneUser() {
  // The literal is a single backslash, so a device named HOST gives HOST\ApprovedMarvaneUsers.
  m_userName = LUM_CSystem::deviceName() + _T("\\") + kAccountName;
}

CMarvaneUser::~CMarvaneUser() { wipe(m_password); }

std::string CMarvaneUser::getPassword() const {
  std::lock_guard guard(m_lock);
  return m_password;
}

// Takes the text by swapping. As m_password has just been emptied, the caller's string ends up
// empty and no second copy remains there.
void CMarvaneUser::commitPassword(std::string &password) {
  std::lock_guard guard(m_lock);
  wipe(m_password);
  m_password.swap(password);
}

bool CMarvaneUser::accountUid(uid_t &uid) {
  bool found = false;
  return win32::account::find(kAccountName, found, uid) && found;
}

// The return code tells whether the lookup worked, and `flag` is an answer only when that code is
// 0. An absent account is therefore 0 with `flag` false, not an error.
int CMarvaneUser::exists(bool &flag) {
  flag = false;
  uid_t uid = 0;
  return win32::account::find(kAccountName, flag, uid) ? 0 : CMarvaneUser_ENUMERATION_FAILED;
}

bool CMarvaneUser::getRandomBits(unsigned char *buffer, unsigned int length) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    trace("getRandomBits", LUM_CString(_T("CryptAcquireContext failed with: ")) + int(GetLastError()));
    return false;
  }
  bool generated = CryptGenRandom(provider, length, buffer);
  if (!generated)
    trace("getRandomBits", LUM_CString(_T("CryptGenRandom failed with: ")) + int(GetLastError()));
  // The provider is released even when no bytes were generated. A failed release makes the whole
  // call fail, although the buffer may already be filled.
  if (!CryptReleaseContext(provider, 0)) {
    trace("getRandomBits", LUM_CString(_T("CryptReleaseContext failed with: ")) + int(GetLastError()));
    return false;
  }
  return generated;
}

std::string CMarvaneUser::toHexText(const unsigned char *bytes, unsigned int length) {
  static const char lower[] = "0123456789abcdef";
  static const char upper[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * length);
  bool letterSeen = false;
  for (unsigned int i = 0; i < 2 * length; ++i) {
    // Even positions take the high half of a byte, odd ones the low half. The bytes 1A BC give the
    // halves 1, a, b, c and so the text "1aBC": only the first letter comes from the lower table.
    // For halves below 10 both tables hold the same digit.
    unsigned int half = i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
    text += half >= 10 && !letterSeen ? lower[half] : upper[half];
    letterSeen = letterSeen || half >= 10;
  }
  return text;
}

// `failure` is handed back unchanged, so each caller reports its own code. On success the text has
// 64 characters, two for each of the 32 bytes, and the raw bytes are zeroed once it is built.
int CMarvaneUser::newPassword(std::string &password, int failure) {
  unsigned char bytes[kPasswordBytes];
  if (!getRandomBits(bytes, kPasswordBytes))
    return failure;
  password = toHexText(bytes, kPasswordBytes);
  explicit_bzero(bytes, sizeof bytes);
  return 0;
}

int CMarvaneUser::addUser() {
  trace("addUser", _T("Adding RMU"));
  bool present = false;
  exists(present);
  if (present) {
    trace("addUser", _T("User exists, updating password"));
    return setNewPassword();
  }
  // Drawn before the account is created, so a lack of random bytes does not leave behind an
  // account without a password.
  std::string password;
  if (newPassword(password, CMarvaneUser_ADD_FAILED) != 0)
    return CMarvaneUser_ADD_FAILED;
  DWORD added = win32::account::add(kAccountName, kComment);
  if (added == NERR_UserExists) {
    trace("addUser", _T("RMU already exists"));
    wipe(password);
    return CMarvaneUser_ALREADY_EXISTS;
  }
  // The password step reports through the same variable, so a failure of either step is traced and
  // answered below with 3100.
  if (added == ERROR_SUCCESS)
    added = win32::account::setNetworkPassword(kAccountName, password);
  if (added != ERROR_SUCCESS) {
    trace("addUser", LUM_CString(_T("NetUserAdd failed with: ")) + int(added));
    wipe(password);
    return CMarvaneUser_ADD_FAILED;
  }
  // Kept only once the account has it: a password it does not have would lock peers out.
  commitPassword(password);
  return 0;
}

int CMarvaneUser::setNewPassword() {
  trace("setNewPassword", _T("Setting new password for RMU"));
  std::string password;
  if (newPassword(password, CMarvaneUser_PASSWORD_FAILED) != 0)
    return CMarvaneUser_PASSWORD_FAILED;
  DWORD result = win32::account::setNetworkPassword(kAccountName, password);
  // On failure only the new text is wiped; m_password still holds the earlier password.
  if (result != ERROR_SUCCESS) {
    trace("setNewPassword", LUM_CString(_T("NetUserSetInfo failed with: ")) + int(result));
    wipe(password);
    return CMarvaneUser_PASSWORD_FAILED;
  }
  commitPassword(password);
  return 0;
}

int CMarvaneUser::removeUser() {
  trace("removeUser", _T("Removing RMU"));
  // The entries go first: they name the uid, which the next system account receives. An entry
  // that stays keeps the account, so that a later removal can take it out.
  bool present = false;
  uid_t uid = 0;
  // If the lookup fails or finds no account, the access entries are skipped and the removal below
  // decides the result.
  if (win32::account::find(kAccountName, present, uid) && present &&
      CAclManipulator::getInstance()->removeAccountEverywhere(uid) != 0) {
    trace("removeUser", _T("Access entries of the RMU could not be removed, the RMU stays"));
    return CMarvaneUser_REMOVE_FAILED;
  }
  DWORD result = win32::account::remove(kAccountName);
  if (result == ERROR_SUCCESS)
    return 0;
  // A missing account gets its own trace text but still returns 3112, so removing twice in a row
  // fails the second time.
  if (result == NERR_UserNotFound)
    trace("removeUser", _T("RMU not found"));
  else
    trace("removeUser", LUM_CString(_T("NetUserDel failed with: ")) + int(result));
  return CMarvaneUser_REMOVE_FAILED;
}
