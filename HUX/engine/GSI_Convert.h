// The conversions every facade call shares: user lists into handle arrays, task-allocated
// answers into the client's lists (each freed), and access lists both ways.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include "CUserInfo.h"
#include "GSI_Text.h"
#include "LUM_MMS_TACLEntry.h"

#include "com_runtime.h"

#include <vector>

inline std::vector<unsigned int> GSI_handles(const CList<UINT, UINT> &users) {
  std::vector<unsigned int> handles;
  auto &list = const_cast<CList<UINT, UINT> &>(users);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;)
    handles.push_back(list.GetNext(at));
  return handles;
}

// Appends and frees each text, then the array.
inline void GSI_takeTexts(LPWSTR *texts, int count, CList<CString, LPCTSTR> &into) {
  for (int i = 0; texts != nullptr && i < count; ++i) {
    into.AddTail(GSI_narrow(texts[i]));
    CoTaskMemFree(texts[i]);
  }
  CoTaskMemFree(texts);
}

inline void GSI_takeHandles(unsigned int *handles, int count, CList<UINT, UINT> &into) {
  for (int i = 0; handles != nullptr && i < count; ++i)
    into.AddTail(handles[i]);
  CoTaskMemFree(handles);
}

// A group entry becomes user id -2 with the group's name; a user entry its handle.
inline void GSI_takeAcl(LUM_MMS_TACLEntry *entries, int count, CUserInfoList &into) {
  for (int i = 0; entries != nullptr && i < count; ++i) {
    CUserInfo user;
    if (entries[i].bIsGroup == 1) {
      user.m_nUserId = -2;
      user.m_strName = GSI_narrow(entries[i].szGroupName);
    } else {
      user.m_nUserId = int(entries[i].hUID);
    }
    into.AddTail(user);
  }
  if (count > 0)
    CoTaskMemFree(entries);
}

// False when a group name does not fit its entry: such a list is not sent at all.
inline bool GSI_makeAcl(const CUserInfoList &users, std::vector<LUM_MMS_TACLEntry> &entries) {
  auto &list = const_cast<CUserInfoList &>(users);
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = list.GetNext(at);
    LUM_MMS_TACLEntry entry{};
    if (user.m_nUserId == -2) {
      entry.bIsGroup = 1;
      if (!GSI_copyName(user.m_strName, entry.szGroupName, LUM_MMS_ACL_GROUP_NAME_MAX + 1))
        return false;
    } else {
      entry.hUID = unsigned(user.m_nUserId);
    }
    entries.push_back(entry);
  }
  return true;
}

// One wide buffer of `chars` per file; false when a name does not fit.
class GSI_CNameBuffers {
public:
  GSI_CNameBuffers(size_t chars) : m_chars(chars) {}
  // Each name has a buffer of its own, which keeps its place while the list grows: its pointer
  // is taken once.
  bool add(const CString &name) {
    m_buffers.emplace_back(m_chars, 0);
    if (!GSI_copyName(name, m_buffers.back().data(), m_chars)) {
      m_buffers.pop_back();
      return false;
    }
    m_pointers.push_back(m_buffers.back().data());
    return true;
  }
  LPWSTR *pointers() { return m_pointers.data(); }
  short *shorts() { return reinterpret_cast<short *>(m_pointers.data()); }
  size_t count() const { return m_buffers.size(); }

private:
  size_t m_chars;
  std::vector<std::vector<WCHAR>> m_buffers;
  std::vector<LPWSTR> m_pointers;
};
