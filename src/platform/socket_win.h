// Stream sockets that the processes the program starts (the editor, the
// browser) never inherit: one held by a child would keep a port or a
// connection after the program ends. Only *_win.cpp files include this.
#pragma once

#include <winsock2.h>

namespace morvane {

// A TCP socket of `family` (AF_INET, AF_INET6) made uninheritable from the
// start, or INVALID_SOCKET with WSAGetLastError() telling why.
SOCKET OpenStreamSocket(int family);

}  // namespace morvane
