// What the login session tells its programs, as the window messages programs expect: a
// shutdown as WM_QUERYENDSESSION and WM_ENDSESSION, sleep and resume as WM_POWERBROADCAST,
// a change of the clock or of the time zone as WM_TIMECHANGE.
#pragma once

namespace uihost::session {

// Starts listening (once a process): to the login manager and the time service on the
// system bus (DBUS_SYSTEM_BUS_ADDRESS, else the machine's) and to the kernel's word that the
// clock was set. The bus's subscriptions are in place when it returns; without a system bus
// only the clock is heard.
void watch();
// The session ends for this process now: every top-level window is asked and told, on the
// calling thread, as on a shutdown.
void end();

} // namespace uihost::session
