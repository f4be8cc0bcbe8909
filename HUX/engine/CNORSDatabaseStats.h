// Replication statistics of one database: its name and one entry per user.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include "CNORSUserStats.h"

class CNORSDatabaseStats {
public:
  CNORSDatabaseStats() = default;
  // CList cannot be copied by itself, so the users are copied one by one. This copying is what
  // lets the class be returned by value and stored in another list.
  CNORSDatabaseStats(const CNORSDatabaseStats &other) : m_strName(other.m_strName) { appendUsers(other); }
  CNORSDatabaseStats &operator=(const CNORSDatabaseStats &other) {
    // Without this check a self-assignment would empty the list before copying from it.
    if (this != &other) {
      m_strName = other.m_strName;
      m_users.RemoveAll();
      appendUsers(other);
    }
    return *this;
  }

  CString m_strName;
  CList<CNORSUserStats, const CNORSUserStats &> m_users;

private:
  void appendUsers(const CNORSDatabaseStats &other) {
    // The cast only selects the non-const GetNext; the source list is left unchanged.
    for (POSITION at = other.m_users.GetHeadPosition(); at != nullptr;)
      m_users.AddTail(const_cast<CNORSDatabaseStats &>(other).m_users.GetNext(at));
  }
};
