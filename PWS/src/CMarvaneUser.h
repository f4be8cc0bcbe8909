// The peer account "ApprovedMarvaneUsers": a local account through which authenticated peers
// reach the shared folders. Its password is made of random bytes, renewed on request and kept
// only in this object's memory (wiped when replaced or dropped); its way out is the service's
// getRMUCredentials. One object per process, made on first use and dropped when the service's
// last client has gone; callers hold a reference while they use it.
#pragma once

#include "LUM_CString.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

enum {
  CMarvaneUser_ADD_FAILED = 3100,
  CMarvaneUser_REMOVE_FAILED = 3112,
  CMarvaneUser_ALREADY_EXISTS = 3113,
  CMarvaneUser_PASSWORD_FAILED = 3114,
  CMarvaneUser_ENUMERATION_FAILED = 3116
};

class CMarvaneUser {
public:
  static constexpr const char *kAccountName = "ApprovedMarvaneUsers";

  static std::shared_ptr<CMarvaneUser> getInstance();
  // Drops the process-wide object; the next getInstance makes a new one without password.
  static void releaseInstance();

  CMarvaneUser();
  virtual ~CMarvaneUser();
  CMarvaneUser(const CMarvaneUser &) = delete;
  CMarvaneUser &operator=(const CMarvaneUser &) = delete;

  int exists(bool &flag);
  // Creates the account, or renews its password when it exists.
  int addUser();
  int removeUser();
  int setNewPassword();
  LUM_CString getUserName() const { return m_userName; }
  // The password this object last gave the account; empty when none.
  std::string getPassword() const;
  // The account's uid, for access-list entries; false when it does not exist or cannot be read.
  static bool accountUid(uid_t &uid);

  static bool getRandomBits(unsigned char *buffer, unsigned int length);
  // Two characters per byte, high half first; the first letter of the whole text is lower case,
  // every later one upper case.
  static std::string toHexText(const unsigned char *bytes, unsigned int length);

private:
  // A fresh password, or 3100/3114 (`failure`) when no random bytes can be had.
  int newPassword(std::string &password, int failure);
  void commitPassword(std::string &password);

  LUM_CString m_userName;
  mutable std::mutex m_lock; // guards m_password
  std::string m_password;
};
