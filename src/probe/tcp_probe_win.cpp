// The TCP probe on Windows: a non-blocking connect timed from the call to the
// moment select() reports the outcome. The socket is closed with an abortive
// close (a reset, no TIME_WAIT), so a probe leaves nothing behind on either side.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/socket_win.h"
#include "probe/resolve_win.h"
#include "probe/tcp_probe.h"

namespace morvane {
namespace {

static_assert(kRtoUnspecifiedRtt == TCP_INITIAL_RTO_UNSPECIFIED_RTT);
static_assert(kRtoNoSynRetransmissions == TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS);

// Owns one socket; closed on every path.
struct SocketHandle {
    explicit SocketHandle(int family) : handle(OpenStreamSocket(family)) {}
    SOCKET handle;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() {
        if (handle != INVALID_SOCKET) closesocket(handle);
    }
};

ConnectOutcome OutcomeOfError(int error) {
    switch (error) {
        case WSAECONNREFUSED:
            return ConnectOutcome::kRefused;
        case WSAETIMEDOUT:
            return ConnectOutcome::kTimedOut;
        default:
            return ConnectOutcome::kFailed;
    }
}

// Settings made before the connect; each is best effort.
void PrepareSocket(SOCKET s) {
    // Abortive close: closesocket() sends a reset and keeps no TIME_WAIT.
    const linger abort_on_close{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort_on_close), sizeof abort_on_close);
    // Few SYN retransmissions, so a refusal is timed as the round trip it is
    // (tcp_probe.h). Where the ioctl is unknown (Wine) every choice is refused
    // and the system's own retransmissions stay.
    ChooseInitialRto([s](const InitialRto& choice) {
        TCP_INITIAL_RTO_PARAMETERS rto{};
        rto.Rtt = choice.rtt_ms;
        rto.MaxSynRetransmissions = choice.max_syn_retransmissions;
        DWORD returned = 0;
        return WSAIoctl(s, SIO_TCP_INITIAL_RTO, &rto, sizeof rto, nullptr, 0, &returned, nullptr, nullptr) == 0;
    });
}

// Waits for a connect in progress: writable means connected, an exception
// carries the error that ended it.
ConnectOutcome AwaitConnect(SOCKET s, int32_t timeout_ms) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    const int32_t wait_ms = std::max(timeout_ms, 0);
    timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &limit);
    if (ready == 0) return ConnectOutcome::kTimedOut;
    if (ready == SOCKET_ERROR) return ConnectOutcome::kFailed;
    if (FD_ISSET(s, &writable)) return ConnectOutcome::kAccepted;
    int error = 0;
    int size = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
        return ConnectOutcome::kFailed;
    }
    return OutcomeOfError(error);
}

}  // namespace

int32_t ProbeTcp(const std::string& name, AddressFamily family, uint16_t port, int32_t timeout_ms) {
    const std::optional<IpAddress> address = ResolveAddress(name, family, timeout_ms);
    if (!address) return -1;
    SocketHandle s(address->ipv6 ? AF_INET6 : AF_INET);
    if (s.handle == INVALID_SOCKET) return -1;
    u_long non_blocking = 1;
    if (ioctlsocket(s.handle, FIONBIO, &non_blocking) != 0) return -1;
    PrepareSocket(s.handle);

    sockaddr_storage peer{};
    int peer_size = 0;
    if (address->ipv6) {
        sockaddr_in6 v6 = SocketAddress6(address->v6);
        v6.sin6_port = htons(port);
        std::memcpy(&peer, &v6, sizeof v6);
        peer_size = sizeof v6;
    } else {
        sockaddr_in v4 = SocketAddress4(address->ipv4);
        v4.sin_port = htons(port);
        std::memcpy(&peer, &v4, sizeof v4);
        peer_size = sizeof v4;
    }
    const auto start = std::chrono::steady_clock::now();
    ConnectOutcome outcome = ConnectOutcome::kAccepted;
    if (connect(s.handle, reinterpret_cast<const sockaddr*>(&peer), peer_size) != 0) {
        const int error = WSAGetLastError();
        outcome = error == WSAEWOULDBLOCK ? AwaitConnect(s.handle, timeout_ms) : OutcomeOfError(error);
    }
    return ConnectSample(outcome, std::chrono::steady_clock::now() - start);
}

}  // namespace morvane
