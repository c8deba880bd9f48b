// The metrics thread's sockets and its loop. Every decision is portable
// (metrics_client.h, listen_retry.h, allow_list.h, metrics_file.h); this file
// makes the Winsock calls they ask for.
#include "metrics/metrics_server_win.h"

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "config/ipv4_text.h"
#include "metrics/allow_list.h"
#include "metrics/metrics_client.h"
#include "metrics/metrics_file_win.h"
#include "metrics/metrics_text.h"
#include "platform/socket_win.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

// How long the thread sleeps between looks at the settings while nothing is
// configured; a stop still ends the wait at once.
constexpr std::chrono::milliseconds kIdleWait{1000};

struct OwnedSocket {
    SOCKET socket = INVALID_SOCKET;
    OwnedSocket() = default;
    explicit OwnedSocket(SOCKET s) : socket(s) {}
    OwnedSocket(OwnedSocket&& other) noexcept : socket(std::exchange(other.socket, INVALID_SOCKET)) {}
    OwnedSocket& operator=(OwnedSocket&& other) noexcept {
        if (this != &other) {
            Close();
            socket = std::exchange(other.socket, INVALID_SOCKET);
        }
        return *this;
    }
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() { Close(); }
    bool Valid() const { return socket != INVALID_SOCKET; }
    void Close() {
        if (Valid()) closesocket(socket);
        socket = INVALID_SOCKET;
    }
};

struct Connection {
    OwnedSocket socket;
    MetricsClient client;
    HttpListener listener;
};

// Our side ends, and what the peer sent past its head is read away first:
// a close with unread bytes would reset the connection and could lose the
// answer still on its way. Without a linger, closesocket() returns at once
// and the system delivers the rest.
void CloseConnection(Connection& c) {
    shutdown(c.socket.socket, SD_SEND);
    char buffer[2048];
    for (int reads = 0; reads < 8 && recv(c.socket.socket, buffer, sizeof buffer, 0) > 0; ++reads) {
    }
    c.socket.Close();
}

// An accepted socket takes the listener's properties; where it still reports
// itself inheritable (a listener from the fallback above), inheritance is
// cleared, and a socket that keeps it is closed rather than served.
bool KeptFromChildren(SOCKET s) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags) && (flags & HANDLE_FLAG_INHERIT) == 0) return true;
    return SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

bool MakeNonBlocking(SOCKET s) {
    u_long nonblocking = 1;
    return ioctlsocket(s, FIONBIO, &nonblocking) == 0;
}

ListenFailure FailureOf(ListenEndpoint at, int code) {
    ListenFailure failure{at.address, at.port, ListenError::kOther, code};
    switch (code) {
        case WSAEADDRINUSE: failure.error = ListenError::kInUse; break;
        case WSAEADDRNOTAVAIL: failure.error = ListenError::kNotLocal; break;
        // A port in a reserved range, or held by another program for its exclusive use.
        case WSAEACCES: failure.error = ListenError::kDenied; break;
        default: break;
    }
    return failure;
}

OwnedSocket Listen(ListenEndpoint at, ListenFailure& failure) {
    OwnedSocket s(OpenStreamSocket(AF_INET));
    if (!s.Valid() || !MakeNonBlocking(s.socket)) {
        failure = FailureOf(at, WSAGetLastError());
        s.Close();
        return s;
    }
    // Nobody else may bind this port while we listen on it, not even with
    // SO_REUSEADDR, which would let another program take the scrapes.
    const BOOL exclusive = TRUE;
    setsockopt(s.socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(at.port);
    address.sin_addr.s_addr = htonl(at.address);
    if (bind(s.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
        listen(s.socket, SOMAXCONN) == SOCKET_ERROR) {
        failure = FailureOf(at, WSAGetLastError());
        s.Close();
    }
    return s;
}

// Takes every waiting connection. Beyond the limit, or from a peer the allow
// list leaves out, it is closed before a byte of it is read. False when accept
// failed with the connection still queued (no sockets or buffers left): the
// listener then stays readable, and the caller leaves it alone for a while.
bool AcceptAll(SOCKET listener, std::vector<Connection>& connections, const AllowList& allow, Clock::time_point now) {
    for (;;) {
        sockaddr_in peer{};
        int length = sizeof peer;
        OwnedSocket s(accept(listener, reinterpret_cast<sockaddr*>(&peer), &length));
        if (!s.Valid()) {
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) return true;  // none left
            // A peer that gave up before we took it: the next one may be fine.
            if (error == WSAECONNRESET) continue;
            return false;
        }
        if (connections.size() >= kMaxMetricsConnections || peer.sin_family != AF_INET ||
            !IsPeerAllowed(allow, ntohl(peer.sin_addr.s_addr)) || !KeptFromChildren(s.socket) ||
            !MakeNonBlocking(s.socket)) {
            continue;
        }
        // Host is checked on a connection that came in over loopback, whatever
        // the listener's address: that is where a page in a browser of this
        // machine could reach us by rebinding its own name.
        sockaddr_in local{};
        int local_length = sizeof local;
        const bool loopback = getsockname(s.socket, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
                              IsLoopbackIpv4(ntohl(local.sin_addr.s_addr));
        connections.push_back(Connection{std::move(s), OpenMetricsClient(now), HttpListener{loopback}});
    }
}

void ReadFrom(Connection& c, Clock::time_point now, const std::function<std::string()>& render) {
    char buffer[2048];
    const int got = recv(c.socket.socket, buffer, sizeof buffer, 0);
    if (got > 0) {
        ClientReceived(c.client, std::string_view(buffer, static_cast<size_t>(got)), now, c.listener, render);
    } else if (got == 0) {
        ClientPeerClosed(c.client);
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
        c.client.phase = ClientPhase::kDone;
    }
}

void SendTo(Connection& c) {
    const std::string_view unsent = ClientUnsent(c.client);
    if (unsent.empty()) return;
    const int chunk = static_cast<int>(unsent.size() > 1u << 20 ? 1u << 20 : unsent.size());
    const int sent = send(c.socket.socket, unsent.data(), chunk, 0);
    if (sent > 0) {
        ClientSent(c.client, static_cast<size_t>(sent));
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
        c.client.phase = ClientPhase::kDone;
    }
}

}  // namespace

MetricsServer::MetricsServer(const LatestSnapshot& latest, MetricsServerHooks hooks)
    : latest_(latest), hooks_(std::move(hooks)) {}

MetricsServer::~MetricsServer() { Stop(); }

bool MetricsServer::Start() {
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void MetricsServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool MetricsServer::Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void MetricsServer::Wait(std::chrono::milliseconds longest) {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_cv_.wait_for(lock, longest, [this] { return stopping_; });
}

void MetricsServer::Run() {
    const MetricsFileOps file_ops = SystemMetricsFileOps();
    MetricsFileState file;
    OwnedSocket listener;
    ListenEndpoint listening;
    ListenRetry retry;
    std::string allow_text;
    AllowList allow;
    std::vector<Connection> connections;
    Clock::time_point accept_paused_until{};

    while (!Stopping()) {
        const MetricsSettings settings = hooks_.settings ? hooks_.settings() : MetricsSettings{};
        const std::shared_ptr<const MetricsSnapshot> snapshot = latest_.Get();
        Clock::time_point now = Clock::now();
        if (settings.allow != allow_text) {
            allow_text = settings.allow;
            allow = ParseAllowList(allow_text);
        }

        // Nothing listens before the first round: there would be no numbers to give.
        const ListenEndpoint wanted{settings.address, snapshot ? settings.port : uint16_t{0}};
        if (listener.Valid() && !(wanted == listening)) listener.Close();  // its connections finish
        if (!listener.Valid() && ShouldTryListen(retry, wanted, now)) {
            ListenFailure failure;
            listener = Listen(wanted, failure);
            if (listener.Valid()) {
                listening = wanted;
                ListenSucceeded(retry);
            } else if (ListenFailed(retry, failure.error, now, hooks_.retry_period) && hooks_.listen_failed) {
                hooks_.listen_failed(failure);
            }
        }

        StepMetricsFile(file, settings.file, snapshot.get(), now, file_ops);

        const bool accepting = listener.Valid() && now >= accept_paused_until;
        if (!accepting && connections.empty()) {
            // select() wants at least one socket; a retry, an accept or a file is due in the tick.
            Wait(wanted.port != 0 || !settings.file.empty() ? hooks_.tick : kIdleWait);
            continue;
        }

        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        if (accepting) FD_SET(listener.socket, &readable);
        for (const Connection& c : connections) {
            FD_SET(c.socket.socket, c.client.phase == ClientPhase::kSending ? &writable : &readable);
        }
        const auto tick_us = std::chrono::duration_cast<std::chrono::microseconds>(hooks_.tick).count();
        timeval timeout{static_cast<long>(tick_us / 1000000), static_cast<long>(tick_us % 1000000)};
        if (select(0, &readable, &writable, nullptr, &timeout) == SOCKET_ERROR) {
            Wait(hooks_.tick);  // never spin on an error
            continue;
        }
        now = Clock::now();
        const std::function<std::string()> render = [&snapshot] {
            return snapshot ? RenderMetricsText(*snapshot) : std::string();
        };
        for (Connection& c : connections) {
            if (FD_ISSET(c.socket.socket, &readable)) ReadFrom(c, now, render);
            ClientCheckDeadline(c.client, now);
            // An answer just made (or the 400 of a head past its deadline) goes
            // out at once rather than after another select().
            if (c.client.phase == ClientPhase::kSending) SendTo(c);
            if (c.client.phase == ClientPhase::kDone) CloseConnection(c);
        }
        std::erase_if(connections, [](const Connection& c) { return !c.socket.Valid(); });
        if (accepting && FD_ISSET(listener.socket, &readable) &&
            !AcceptAll(listener.socket, connections, allow, now)) {
            accept_paused_until = now + kAcceptFailurePause;
        }
    }
    EndMetricsFile(file, file_ops);
}

}  // namespace morvane
