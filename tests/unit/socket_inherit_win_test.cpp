// The sockets the program makes (the metrics listener, the connections it
// accepts, a TCP probe's socket) are never inheritable by a process it starts:
// made so at creation, and on a system that refuses the flag, cleared before
// use. Each socket is looked at with GetHandleInformation as the program hands
// it to listen, recv or connect, through the test executable's import slots.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "import_swap_win.h"
#include "metrics/metrics_server_win.h"
#include "probe/tcp_probe.h"
#include "winsock_scope_win.h"

extern "C" decltype(WSASocketW)* __imp_WSASocketW;
extern "C" decltype(socket)* __imp_socket;
extern "C" decltype(listen)* __imp_listen;
extern "C" decltype(recv)* __imp_recv;
extern "C" decltype(connect)* __imp_connect;

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using test::ImportSwap;
using test::Loopback;
using test::Socket;
using test::WinsockScope;

// Documented values, written out so that the test does not lean on the
// declarations the program itself uses.
constexpr DWORD kNoHandleInherit = 0x80;  // WSA_FLAG_NO_HANDLE_INHERIT
constexpr DWORD kInheritFlag = 0x1;       // HANDLE_FLAG_INHERIT
constexpr int kInvalidArgument = 10022;   // WSAEINVAL

// What the program's threads did: every call on another thread than the
// test's own is the program's.
struct Seen {
    std::mutex mutex;
    DWORD test_thread = 0;
    bool refuse_flag = false;  // answer the flag as Windows before 7 SP1 with KB2398630 does
    std::vector<DWORD> creation_flags;  // of each WSASocketW call
    int plain_sockets = 0;              // socket() calls
    std::vector<std::string> inheritable;  // calls handed an inheritable socket
    int looked_at = 0;                     // sockets looked at in listen, recv or connect

    bool Ours() const { return GetCurrentThreadId() != test_thread; }
    void Look(SOCKET s, const char* call) {
        if (!Ours()) return;
        DWORD flags = 0;
        const bool known = GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags) != FALSE;
        std::lock_guard<std::mutex> lock(mutex);
        ++looked_at;
        if (!known || (flags & kInheritFlag) != 0) inheritable.push_back(call);
    }
};
Seen* seen = nullptr;
decltype(WSASocketW)* real_wsasocket = nullptr;
decltype(socket)* real_socket = nullptr;
decltype(listen)* real_listen = nullptr;
decltype(recv)* real_recv = nullptr;
decltype(connect)* real_connect = nullptr;

SOCKET WSAAPI WatchWsaSocket(int af, int type, int protocol, LPWSAPROTOCOL_INFOW info, GROUP g, DWORD flags) {
    if (seen->Ours()) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->creation_flags.push_back(flags);
        if (seen->refuse_flag && (flags & kNoHandleInherit) != 0) {
            WSASetLastError(kInvalidArgument);
            return INVALID_SOCKET;
        }
    }
    return real_wsasocket(af, type, protocol, info, g, flags);
}
SOCKET WSAAPI WatchSocket(int af, int type, int protocol) {
    if (seen->Ours()) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        ++seen->plain_sockets;
    }
    return real_socket(af, type, protocol);
}
int WSAAPI WatchListen(SOCKET s, int backlog) {
    seen->Look(s, "listen");
    return real_listen(s, backlog);
}
int WSAAPI WatchRecv(SOCKET s, char* buffer, int length, int flags) {
    seen->Look(s, "recv");
    return real_recv(s, buffer, length, flags);
}
int WSAAPI WatchConnect(SOCKET s, const sockaddr* name, int length) {
    seen->Look(s, "connect");
    return real_connect(s, name, length);
}

// Every import slot watched for one case.
struct Watching {
    Seen state;
    ImportSwap<decltype(WSASocketW)> wsasocket{__imp_WSASocketW, WatchWsaSocket};
    ImportSwap<decltype(socket)> plain{__imp_socket, WatchSocket};
    ImportSwap<decltype(listen)> listening{__imp_listen, WatchListen};
    ImportSwap<decltype(recv)> receiving{__imp_recv, WatchRecv};
    ImportSwap<decltype(connect)> connecting{__imp_connect, WatchConnect};

    explicit Watching(bool refuse_flag) {
        state.test_thread = GetCurrentThreadId();
        state.refuse_flag = refuse_flag;
        real_wsasocket = wsasocket.original();
        real_socket = plain.original();
        real_listen = listening.original();
        real_recv = receiving.original();
        real_connect = connecting.original();
        seen = &state;
    }
    ~Watching() { seen = nullptr; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;
};

// A loopback listener of the test's own, on a port of the system's choice.
uint16_t ListenOnLoopback(Socket& s) {
    s.handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    if (bind(s.handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(s.handle, 4) != 0 || getsockname(s.handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

const struct {
    const char* name;
    bool refuse_flag;
} kSystems[] = {{"the flag known", false}, {"the flag refused with WSAEINVAL", true}};

void ExpectMadeUninheritable(const Seen& s, bool refuse_flag) {
    EXPECT_EQ(s.inheritable, std::vector<std::string>{});
    EXPECT_EQ(s.plain_sockets, 0);
    ASSERT_FALSE(s.creation_flags.empty());
    // The first attempt always asks for the flag; refused, the next does not.
    EXPECT_NE(s.creation_flags[0] & kNoHandleInherit, 0u);
    if (refuse_flag) {
        ASSERT_GE(s.creation_flags.size(), 2u);
        EXPECT_EQ(s.creation_flags[1] & kNoHandleInherit, 0u);
    }
}

TEST(SocketInheritWin, TheMetricsListenerAndItsConnectionsAreNotInheritable) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    Socket probe_port;
    const uint16_t port = ListenOnLoopback(probe_port);  // free once closed below
    ASSERT_NE(port, 0);
    closesocket(std::exchange(probe_port.handle, INVALID_SOCKET));
    for (const auto& system : kSystems) {
        SCOPED_TRACE(system.name);
        Watching watching(system.refuse_flag);
        LatestSnapshot latest;
        MetricsSnapshot snapshot;
        snapshot.version = "1.2.0";
        latest.Put(std::make_shared<const MetricsSnapshot>(snapshot));
        MetricsServerHooks hooks;
        hooks.settings = [port] {
            MetricsSettings settings;
            settings.port = port;
            return settings;
        };
        MetricsServer server(latest, std::move(hooks));
        ASSERT_TRUE(server.Start());

        // A scrape, so that a connection is accepted and read.
        std::string answer;
        const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
        while (answer.empty() && Clock::now() < give_up) {
            Socket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
            const sockaddr_in address = Loopback(port);
            if (connect(client.handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            const std::string request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            send(client.handle, request.data(), static_cast<int>(request.size()), 0);
            char buffer[256];
            const int got = recv(client.handle, buffer, sizeof buffer, 0);
            if (got > 0) answer.assign(buffer, static_cast<size_t>(got));
        }
        server.Stop();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_GE(watching.state.looked_at, 2);  // the listener and the connection
        ExpectMadeUninheritable(watching.state, system.refuse_flag);
    }
}

TEST(SocketInheritWin, ATcpProbesSocketIsNotInheritable) {
    WinsockScope winsock;
    ASSERT_TRUE(winsock.started);
    Socket target;
    const uint16_t port = ListenOnLoopback(target);
    ASSERT_NE(port, 0);
    for (const auto& system : kSystems) {
        SCOPED_TRACE(system.name);
        Watching watching(system.refuse_flag);
        int32_t sample = -2;
        // On a thread of its own, as the program probes: its calls are the program's.
        std::thread prober([&] { sample = ProbeTcp("127.0.0.1", AddressFamily::kIpv4, port, 2000); });
        prober.join();
        EXPECT_GE(sample, 0);  // accepted by the system into the listener's queue
        EXPECT_EQ(watching.state.looked_at, 1);
        ExpectMadeUninheritable(watching.state, system.refuse_flag);
    }
}

}  // namespace
}  // namespace morvane
