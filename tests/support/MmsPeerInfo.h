// A peer's user information as a membership service of any protocol version sends it: for
// tests that play peers over the fake middleware (tests/support/FakeMiddleware.h).
#pragma once

#include "LUM_CMessage.h"
#include "LUM_MMS_Types.h"
#include "LUM_VREN_Defs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace mmstest {

// A peer's user information as it travels.
struct PeerInfo {
  std::string friendly = "Bert", login = "bert", computer = "BERT-PC", notes = "", email = "bert@example.org",
              phone = "123";
  int deviceType = LUM_MMS_EDeviceType_PPC;
  int status = LUM_MMS_EUserStatus_ONLINE;
  int minor = 19; // the sender's membership version 1.minor
  std::vector<int> profileIds;                   // ids of the 20 entries; empty: 0 to 19
  bool emailAvailable = true, sharedFiles = true, printerSharing = false;
  std::string network = "";
  int securityLevel = 0;
  bool trusts = false;
  int publicStatus = LUM_MMS_EPublicStatus_REAL_STATUS;
  bool codeWord = true;
  int language = LUM_MMS_ELanguage_GERMAN;
  int version[4] = {3, 1, 4, 1};
  std::string ip = "192.0.2.99";
  bool netMeeting = true, internetShared = true, calendarSharing = true;
  std::vector<unsigned char> attributes;         // the attributes store's bytes
  std::string resourceText = "<ResourceList/>";
  std::string resourceBlock;                     // the published list of a 1.16-1.18 sender
  std::map<int, std::pair<int, int>> serviceVersions; // id -> (major, minor) of other services
  std::vector<int> registered;                  // ids registered besides membership and messaging
};

// The message as a sender of version 1.minor builds it; pushed in the reverse of the order
// the reader pops.
inline LUM_CMessage peerMessage(const PeerInfo &peer, int type) {
  LUM_CMessage m;
  bool initial = type == 0;
  auto from = [&](int minor) { return peer.minor >= minor; };
  if (initial && from(16)) {
    unsigned char *block = m.pushDirty(unsigned(peer.resourceBlock.size()));
    if (!peer.resourceBlock.empty())
      std::memcpy(block, peer.resourceBlock.data(), peer.resourceBlock.size());
  }
  if (initial && from(14))
    m.pushCString(LUM_CString(peer.resourceText.c_str()));
  if (initial && from(13)) {
    unsigned char *room = m.pushDirty(unsigned(peer.attributes.size()));
    if (!peer.attributes.empty())
      std::memcpy(room, peer.attributes.data(), peer.attributes.size());
  }
  if (from(12))
    m.pushByte(peer.calendarSharing);
  if (from(10)) {
    m.pushByte(peer.internetShared);
    m.pushInt(peer.netMeeting);
  }
  if (from(8)) {
    m.pushCString(LUM_CString(peer.ip.c_str()));
    for (int element = 3; element >= 0; --element)
      m.pushInt(peer.version[element]);
  }
  if (from(7))
    m.pushByte(static_cast<unsigned char>(peer.language));
  if (from(6)) {
    m.pushByte(peer.codeWord);
    m.pushByte(static_cast<unsigned char>(peer.publicStatus));
  }
  if (initial && from(5)) {
    m.pushByte(peer.trusts);
    m.pushByte(static_cast<unsigned char>(peer.securityLevel));
  }
  if (from(4))
    m.pushInt(peer.printerSharing);
  if (from(3))
    m.pushCString(LUM_CString(peer.network.c_str()));
  if (from(2))
    m.pushInt(peer.sharedFiles);
  if (from(1))
    m.pushInt(peer.emailAvailable);
  for (int i = 0; i < LUM_VREN_SERVICE_SLOTS; ++i) {
    int id = peer.profileIds.empty() ? i : peer.profileIds[size_t(i)];
    bool membership = id == LUM_VREN_EServiceIds_MMS;
    auto version = peer.serviceVersions.find(id);
    bool versioned = version != peer.serviceVersions.end();
    m.pushInt(membership ? peer.minor : versioned ? version->second.second : 0);
    m.pushInt(membership ? 1 : versioned ? version->second.first : 0);
    bool listed = std::find(peer.registered.begin(), peer.registered.end(), id) != peer.registered.end();
    m.pushByte(membership || id == LUM_VREN_EServiceIds_IMS || listed ? 1 : 0);
    m.pushInt(id);
  }
  m.pushInt(peer.status);
  m.pushInt(peer.deviceType);
  for (const std::string *text : {&peer.phone, &peer.email, &peer.notes, &peer.computer, &peer.login, &peer.friendly})
    m.pushCString(LUM_CString(text->c_str()));
  m.pushInt(type);
  return m;
}

} // namespace mmstest
