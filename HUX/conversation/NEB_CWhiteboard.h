// The whiteboard tool of the chat windows: one instance that keeps a drawing session per chat
// session and takes the whiteboard service's events.
#pragma once

#include "GSI_Records.h"
#include "NEB_ITool.h"

#include <map>

class NEB_CWhiteboardSession;

class NEB_CWhiteboard final : public NEB_ITool {
public:
  static constexpr int kToolId = 1;

  static NEB_CWhiteboard *getInstance();
  // Hands the event to the session of its chat session; the record stays the caller's.
  void onEvent(const CWBSEventRecord &record);

  // NEB_ITool
  void release() override;
  CString getName() override;
  CString getMenuText() override;
  int getId() override { return kToolId; }
  NEB_IToolSession *createSession(CfrmChat *host, bool initiator) override;
  void removeSessions(NEB_IToolSession *session) override;

  // The session filed under a chat session handle, or null.
  NEB_CWhiteboardSession *findSession(unsigned chatSession) const;

private:
  NEB_CWhiteboard() = default;
  ~NEB_CWhiteboard() = default;
  NEB_CWhiteboard(const NEB_CWhiteboard &) = delete;
  NEB_CWhiteboard &operator=(const NEB_CWhiteboard &) = delete;

  // Not owned: the chat windows own their sessions.
  std::map<unsigned, NEB_CWhiteboardSession *> m_sessions;
  static NEB_CWhiteboard *s_pInstance;
};
