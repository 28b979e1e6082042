#pragma once

#include <webkit2/webkit2.h>

namespace larkspen::platform {

// From the call on, no thread of this process and no process it starts (the
// engine's network and web processes among them) can open a socket other
// than a local (Unix) or kernel (netlink) one, nor an io_uring, which could
// open sockets behind the filter's back. A refused socket fails with EACCES.
//
// With `own_process_may_connect`, threads of this process keep the right to
// open internet sockets (the automation driver reaches the program through a
// loopback port) while the processes it starts still may not.
//
// Call it before the engine starts its processes. Returns false, having
// changed nothing, where the kernel offers no such filter.
bool forbid_internet_sockets(bool own_process_may_connect);

// The engine sends every load through a proxy at an address literal that the
// filter above never lets it reach, so that it does not even look up a name
// a note chose.
void route_engine_loads_nowhere(WebKitWebsiteDataManager* manager);

}  // namespace larkspen::platform
