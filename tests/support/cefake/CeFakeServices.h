// Recording fakes of the handheld client's eight service objects (and the membership service's
// resource manager), built as one COM server library registered under the services' class ids,
// so that the frame creates them exactly as it would the real ones. The test scripts them
// through the control the library exports: a creation that fails with a given HRESULT, the
// answer of the membership service's activate, and a record of every call in order
// ("create MMS", "advise MMS", "MMS activate", "unadvise PDS", "release MMS", ...), the answers
// to the services' questions with their arguments ("CHS respondToInvitation 7 0"), the receive
// folder and the sticky notes waiting to be read. Events reach
// the advised sinks through fire, on the calling thread, as the services fire them.
#pragma once

#include "LUM_MMS_IService.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct CeFakeControl {
  std::mutex lock;
  std::vector<std::string> calls;
  // "MMS", "VREN", "FTS", "CHS", "IMS", "PSS", "DBG", "PDS": what creating it answers.
  std::map<std::string, HRESULT> creation;
  HRESULT activateResult = S_OK;
  // What getRemoteUserInfo answers; with remoteUserKnown false it knows nobody.
  LUM_MMS_TUserInfo remoteUser{};
  bool remoteUserKnown = true;
  // The file transfer service's receive folder ("" fails the call).
  std::u16string receiveFolder;
  // The sticky notes getNextMessage hands out in turn: text, image, sender.
  struct Note {
    std::u16string text, image;
    unsigned int sender = 0;
  };
  std::vector<Note> notes;
  // The calls that fail ("CHS createNewSession", ...), and whether a vCard is present.
  std::vector<std::string> failing;
  char vCardPresent = 1;
  // The facade's local addresses.
  std::vector<std::u16string> localAddresses;
  // The membership service's current network ("" answers as the stub does).
  std::u16string currentRoom;
  // Calls every sink advised on the service's events with its IUnknown ("MMS", "FTS", ...).
  std::function<void(const std::string &service, const std::function<void(IUnknown *)> &call)> fire;

  void record(const std::string &call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
  std::vector<std::string> recorded() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
  void reset() {
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
    creation.clear();
    activateResult = S_OK;
    remoteUser = LUM_MMS_TUserInfo{};
    remoteUserKnown = true;
    receiveFolder.clear();
    notes.clear();
    failing.clear();
    vCardPresent = 1;
    localAddresses.clear();
    currentRoom.clear();
  }
  // Records the call and answers E_FAIL when it is one of the failing ones.
  HRESULT answer(const std::string &name, const std::string &arguments) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(name + " " + arguments);
    for (const std::string &failing_call : failing)
      if (failing_call == name) return E_FAIL;
    return S_OK;
  }
};

extern "C" CeFakeControl *ceFakeControl();
typedef CeFakeControl *(*CeFakeControlFunction)();
