// Every result code a service can see from the middleware: returned by the facade and the
// service base, passed to onError, or passed through from the security provider's store.
// Each code is defined here once; the middleware's own modules name them from here (codes
// that never leave the middleware are in its internal VREN_InternalResults.h).
#pragma once

enum {
  // Returned by createIpsecAssociation where IPsec does not exist on the system, and when
  // the IPsec manager cannot be made.
  LUM_VREN_IPSEC_NOT_AVAILABLE = 3,
  LUM_VREN_IPSEC_NO_MEMORY = 5,

  // No security provider is loaded: every security and certificate operation.
  LUM_VREN_NO_SECURITY_PROVIDER = 604,
  // onError (0xFFFFFFFF, 0, 606): another device announces this device's UID; discovery stops.
  LUM_VREN_DUPLICATE_UID = 606,
  // createIpsecAssociation: the peer has no connection.
  LUM_VREN_IPSEC_PEER_NOT_CONNECTED = 607,
  // broadcastIAmHere: a discovery datagram could not be sent.
  LUM_VREN_DATAGRAM_SEND_FAILED = 613,
  // A HUID (or UID) the connection table does not know.
  LUM_VREN_UNKNOWN_HUID = 642,
  // getPeerIPAddr: the peer's connect address has no IP address.
  LUM_VREN_NO_PEER_ADDRESS = 644,
  // getHUidFromUid: no handle is left for another UID.
  LUM_VREN_TOO_MANY_PEERS = 645,
  // onError (0xFFFFFFFF, 0, 651): a connection asked for with addRemotePeer failed.
  LUM_VREN_CONNECT_FAILED = 651,
  // The peer sent no certificate in its session message.
  LUM_VREN_NO_IN_BAND_CERTIFICATE = 661,
  // sendMsg to a HUID that has no connection.
  LUM_VREN_INVALID_HUID = 672,
  // A service that is not registered has no service manager.
  LUM_VREN_NO_SERVICE_MANAGER = 680,
  // sendFileControl: no transfer matches the handle and HUID.
  LUM_VREN_NO_SUCH_TRANSFER = 702,
  // createIpsecAssociation failures.
  LUM_VREN_IPSEC_KEY_GENERATION_FAILED = 721,
  LUM_VREN_IPSEC_PEER_NOT_CAPABLE = 722,
  LUM_VREN_IPSEC_SERVICE_UNAVAILABLE = 723,
  LUM_VREN_IPSEC_PEER_ADDRESS_UNKNOWN = 724,
  LUM_VREN_IPSEC_NOT_INITIALISED = 725,
  // A message came back for a local service that is not there.
  LUM_VREN_LOCAL_SERVICE_MISSING = 752,
  // registerService / unregisterService.
  LUM_VREN_NULL_SERVICE_ID = 753,
  LUM_VREN_SERVICE_ALREADY_REGISTERED = 754,
  LUM_VREN_NO_FT_MGR = 757,
  // onError (HUID, 7, 758): the peer has no service with the id the message was sent to.
  LUM_VREN_PEER_SERVICE_MISSING = 758,
  LUM_VREN_SERVICE_NOT_REGISTERED = 759,
  // sendMsg: the socket send failed; the message is larger than a frame can carry.
  LUM_VREN_SEND_FAILED = 760,
  LUM_VREN_MESSAGE_TOO_LARGE = 761,
  // importPeerCertificate: the certificate is not the peer's; it is this device's own; the
  // store could not write it.
  LUM_VREN_CERTIFICATE_NOT_PEERS = 783,
  LUM_VREN_CERTIFICATE_IS_OWN = 784,
  LUM_VREN_CERTIFICATE_WRITE_FAILED = 785,
  // onError (0xFFFFFFFF, 0, 790): a secure session could not be made with a peer.
  LUM_VREN_SSL_FAILED = 790,
  // isValidCertificatePresent: the local certificate belongs to another UID.
  LUM_VREN_CERTIFICATE_NOT_LOCAL = 791,
  // importPeerCertificate: the provider cannot read the bytes as a certificate.
  LUM_VREN_CERTIFICATE_UNREADABLE = 808
};
