// The steps of one authentication as the handheld shows them: the security manager chooses the
// step, the prompt shows it.
#pragma once

enum CSecurityPromptState {
  AwaitingResponse = 0,
  AuthenticationDenied = 1,
  AuthenticationTimeout = 2,
  RemoteAuthInProgress = 3,
  ChooseAuthMethod = 4,
  ConfirmAuth = 5,
  VerifyCertificate = 6,
  CertificateCompareFailed = 7,
  VerifyCodeword = 8,
  PeerCertificateInvalid = 9,
  LowStorageSpace = 10,
  AuthSuccessful = 11,
  AuthPeerCancel = 12,
  AuthPeerOffline = 13,
  AuthLocalCancel = 14,
  AwaitingCodewordApproval = 15,
  ImportRequired = 16,
  RemoteImportInProgress = 17
};

// A step after which the conversation has ended: its prompt only says so.
inline bool isFinalPromptState(int state) {
  return state == AuthenticationDenied || state == AuthenticationTimeout || state == AuthSuccessful ||
         state == AuthPeerCancel || state == AuthPeerOffline || state == AuthLocalCancel;
}
