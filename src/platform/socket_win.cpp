// WSA_FLAG_NO_HANDLE_INHERIT makes the socket so from the start, with no
// window in which another thread's CreateProcess could take it; clearing
// inheritance afterwards is not always effective under a layered provider.
// Before Windows 7 SP1 with KB2398630 the flag is refused with WSAEINVAL: then
// the old way, and a socket whose inheritance cannot be cleared is not used.
#include "platform/socket_win.h"

#include <windows.h>

namespace morvane {

SOCKET OpenStreamSocket(int family) {
    // WSA_FLAG_OVERLAPPED as socket() itself would make it.
    SOCKET s =
        WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s != INVALID_SOCKET || WSAGetLastError() != WSAEINVAL) return s;
    s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s != INVALID_SOCKET && !SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0)) {
        closesocket(s);
        WSASetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace morvane
