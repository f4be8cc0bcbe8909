// One chat session of the chat pane: its participants in order of first appearance, subject,
// unsent draft, transcript view and the pictures received in it.
#pragma once

#include "CChatUser.h"
#include "NEB_CEdit.h"
#include "afxcoll.h"

#include <memory>
#include <vector>

class CChatSession {
public:
  explicit CChatSession(unsigned int hSession) : m_hSession(hSession) {}

  CChatUser *findUser(unsigned int hUser) const;
  CChatUser &addUser(unsigned int hUser, const CString &name);
  void removeUser(unsigned int hUser);
  int userCount() const { return int(m_users.size()); }
  // Whether a participant can read what is sent: accepted, typing or idle.
  bool hasListener() const;

  unsigned int m_hSession;
  std::vector<std::unique_ptr<CChatUser>> m_users;
  CString m_strSubject;
  CString m_strDraft;
  NEB_CEdit m_transcript;
  CString m_strTranscript; // the marked-up lines shown by the view
  CStringArray m_images;
};
