// Winsock started for one test, as the program's entry function starts it for
// the whole run, and the few socket pieces the socket tests share.
#pragma once

#include <winsock2.h>

#include <cstdint>

namespace morvane::test {

struct WinsockScope {
    WinsockScope() {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockScope() {
        if (started) WSACleanup();
    }
    WinsockScope(const WinsockScope&) = delete;
    WinsockScope& operator=(const WinsockScope&) = delete;
    bool started = false;
};

// A socket closed at the end of its scope.
struct Socket {
    SOCKET handle = INVALID_SOCKET;
    Socket() = default;
    explicit Socket(SOCKET s) : handle(s) {}
    Socket(Socket&& other) noexcept : handle(other.handle) { other.handle = INVALID_SOCKET; }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (handle != INVALID_SOCKET) closesocket(handle);
    }
};

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port that nothing listens on now: the system's own pick for port 0.
inline uint16_t FreePort() {
    Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    bind(s.handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s.handle, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace morvane::test
