// How NEB_PWS_IService crosses the bus between the proxy and the server's stub: one D-Bus
// method per interface method, same name, with these argument signatures. Every reply starts
// with the HRESULT. Texts travel as UTF-8.
#pragma once

namespace NEB_PWS_wire {

// restart flag (int64, the caller's long unchanged), delay in seconds (int32)
inline constexpr const char *kInitializeIpsecArgs = "xi";
// address, pre-shared key
inline constexpr const char *kCreateIpsecAssociationArgs = "ss";
// address
inline constexpr const char *kDeleteIpsecAssociationArgs = "s";

} // namespace NEB_PWS_wire
