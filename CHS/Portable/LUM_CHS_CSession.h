// One chat session as this device sees it. Every participating device keeps its own copy and
// keeps it in step with the others through peer messages.
#pragma once

#include "CHS_Messages.h"
#include "LUM_CHS_CParticipant.h"

#include <memory>
#include <set>
#include <vector>

// Held shared: a handler keeps the session it works on alive while a sink, called back from an
// event, may end it.
struct LUM_CHS_CSession : std::enable_shared_from_this<LUM_CHS_CSession> {
  unsigned int uHandle = 0;
  LUM_CString cSessionId;
  LUM_CString cSubject;
  LUM_CHS_EUserStatus eLocalStatus = LUM_CHS_EUserStatus_INVITED;
  std::vector<LUM_CHS_CParticipant> participants; // in order of addition
  CHS_TToolSet tools;
  LUM_CString cFolder;
  unsigned int uStarter = 0xFFFFFFFF;
  std::vector<unsigned int> namedUsers; // for the transcript record only

  // Who may speak for the session: the UIDs known to belong to it (invitees, the inviter, the
  // invitation's list, users a member added). A session whose inviter sent no list (an older
  // peer) takes session messages from anyone, as such peers expect.
  bool bKnowsMembers = false;
  std::set<LUM_CString> members;

  LUM_CHS_CParticipant *participant(unsigned int user) {
    for (LUM_CHS_CParticipant &each : participants)
      if (each.uUser == user)
        return &each;
    return nullptr;
  }
  void removeParticipant(unsigned int user) {
    for (auto it = participants.begin(); it != participants.end(); ++it)
      if (it->uUser == user) {
        participants.erase(it);
        return;
      }
  }
  bool anyPresent() const {
    for (const LUM_CHS_CParticipant &each : participants)
      if (each.eState == LUM_CHS_EUserStatus_PRESENT)
        return true;
    return false;
  }
};
