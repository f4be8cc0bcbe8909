// The membership service's directory of peers: one record per peer that is online now, and
// the records of offline peers that a group or an access list still refers to. Referenced
// records are kept in "Groups/MemberStore.mbr" below the application data folder.
//
// One store per process. It has no lock of its own: every caller holds the membership
// service's object lock.
#pragma once

#include "LUM_MMS_Types.h"
#include "LUM_CString.h"
#include "NEB_CTextStore.h"

#include <functional>
#include <memory>
#include <vector>

class MMS_CMemberStore {
public:
  // Whether a group or an access list refers to a peer. No store refers to any until groups
  // and access lists exist.
  typedef std::function<bool(LUM_VREN_HUid)> ReferenceCheck;

  static MMS_CMemberStore *getInstance();
  // Saves the file (its result is not looked at) and destroys the store.
  static void shutdown();
  static void setReferenceCheck(ReferenceCheck check);

  // Sets the file path and loads the file: 0, or 1242 when a member has no UID.
  int initialize();
  int loadFromFile();
  int saveToFile();
  void getFileName(LUM_CString &path) const { path = m_cFilePath; }

  void updateMember(const LUM_MMS_TUserInfo &info);
  // 1241 when there is no member with the handle.
  int getMemberInfo(LUM_VREN_HUid huid, LUM_MMS_TUserInfo &info) const;
  void listOnlineMembers(std::vector<LUM_MMS_TUserInfo> &members) const;
  void setMemberOffline(LUM_VREN_HUid huid);
  void removeIfUnreferenced(LUM_VREN_HUid huid);
  void purgeUnreferenced();
  void setAttributes(LUM_VREN_HUid huid, const NEB_CTextStoreNode &node);
  void mergeAttributes(LUM_VREN_HUid huid, const NEB_CTextStoreNode &serviceNode);
  // 1241 no member, 1244 no tree.
  int getAttributes(LUM_VREN_HUid huid, NEB_CTextStoreNode *&node);
  // 1241 no member, 1243 no tree, service or attribute.
  int getAttribute(LUM_VREN_HUid huid, const LUM_CString &service, const LUM_CString &attribute,
                   NEB_CTextStoreNode *&node);

private:
  struct Member {
    LUM_MMS_TUserInfo info;
    std::unique_ptr<NEB_CTextStore> attributes; // 8-bit; its top node is "Attributes"
  };

  MMS_CMemberStore() = default;
  static bool isReferenced(LUM_VREN_HUid huid);
  Member *find(LUM_VREN_HUid huid);
  const Member *find(LUM_VREN_HUid huid) const;
  void drop(LUM_VREN_HUid huid);
  NEB_CTextStoreNode *memberNode(const Member &member) const;
  void readMember(NEB_CTextStoreNode &node, Member &member) const;

  std::vector<Member> m_members;
  LUM_CString m_cFilePath;
};
