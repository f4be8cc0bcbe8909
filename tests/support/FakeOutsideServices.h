// In-process fakes of the three outside desktop services (Notes replication, connection sharing,
// meeting invitations), built as one COM server library registered under their class ids, so a
// client creates them exactly as it would the real ones. The test scripts them through the
// control the library exports: answers, a creation that fails with a given HRESULT, events fired
// from a thread of the fake's own (the call returns once the sinks returned), and a record of
// every call in order.
#pragma once

#include "GSI_OutsideServices.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct FakeOutsideControl {
  std::mutex lock;
  // What FinalConstruct answers; a failure leaves no object.
  HRESULT noteCreation = S_OK, sharingCreation = S_OK, meetingCreation = S_OK;
  // "NORS lookupDatabase 1 <path>", "ICS notifyMembershipShuttingDown", ...
  std::vector<std::string> calls;

  // Notes replication answers.
  HRESULT lookupResult = S_OK;
  std::u16string lookupPathAnswer; // empty: the path stays as it came
  std::u16string lookupTitle;
  std::vector<std::u16string> missing;                 // a non-empty list sets the missing flag
  std::vector<std::vector<std::u16string>> duplicates; // non-empty: sets the duplicates flag
  std::vector<std::vector<uint8_t>> replicatedRecords; // the bytes of each database record
  HRESULT replicationResult = S_OK;
  // Database paths (UTF-8) whose category check refuses them, and those whose check fails.
  std::vector<std::string> refusedDatabases, failingDatabases;
  // Connection sharing answers.
  HRESULT clientConnectedResult = S_OK;
  char clientConnected = 0;
  int hostStatus = 0, lastError = 0;
  char sharing = 0;                // this device hosts connection sharing
  char hostKnown = 0;              // this device uses a sharing host, hostUser
  unsigned int hostUser = 0;
  char firewallInTheWay = 0; // sharing needs Windows Firewall off
  std::vector<std::u16string> privateNetworks{u"private"}, publicNetworks{u"public1", u"public2"};
  std::vector<unsigned int> clients; // the peers using this device's shared connection
  // The connection sharing options getOptions answers and setOptions replaces; a group entry is
  // its name, a user entry empty with its handle.
  struct AclEntry {
    unsigned int user = 0;
    std::u16string group;
  };
  HRESULT optionsResult = S_OK;
  short timeout = 45, maxUsers = 3;
  char autoAccept = 1, aclOnly = 1;
  std::vector<AclEntry> acl{{17, u""}, {0, u"Team"}};
  // Meeting invitations answers.
  char configured = 1;
  HRESULT inviteResult = S_OK;
  // The users getParticipants and the connection sharing getTransactionUsers answer.
  std::vector<unsigned int> participants, transactionUsers;

  void record(const std::string &call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
  std::vector<std::string> takeCalls() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
  void reset() {
    std::lock_guard<std::mutex> guard(lock);
    noteCreation = sharingCreation = meetingCreation = S_OK;
    calls.clear();
    lookupResult = S_OK;
    lookupPathAnswer.clear();
    lookupTitle.clear();
    missing.clear();
    duplicates.clear();
    replicatedRecords.clear();
    replicationResult = S_OK;
    refusedDatabases.clear();
    failingDatabases.clear();
    clientConnectedResult = S_OK;
    clientConnected = 0;
    hostStatus = lastError = 0;
    sharing = hostKnown = 0;
    hostUser = 0;
    firewallInTheWay = 0;
    privateNetworks = {u"private"};
    publicNetworks = {u"public1", u"public2"};
    clients.clear();
    optionsResult = S_OK;
    timeout = 45;
    maxUsers = 3;
    autoAccept = aclOnly = 1;
    acl = {{17, u""}, {0, u"Team"}};
    configured = 1;
    inviteResult = S_OK;
    participants.clear();
    transactionUsers.clear();
  }

  // Set by the library: fire to every advised sink of the live object from a new thread.
  std::function<void(std::function<void(_LUM_NORS_IServiceEvents *)>)> fireNotes;
  std::function<void(std::function<void(_NEB_ICS_IServiceEvents *)>)> fireSharing;
  std::function<void(std::function<void(_NEB_NIS_IServiceEvents *)>)> fireMeeting;
};

extern "C" FakeOutsideControl *fakeOutsideControl();
typedef FakeOutsideControl *(*FakeOutsideControlFunction)();
