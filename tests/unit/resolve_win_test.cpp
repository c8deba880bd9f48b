// Work items queued with QueueWithWinsock against the real Winsock and thread
// pool: an item still inside its lookup when the program's WSACleanup runs
// keeps Winsock started, and gives its start back when it ends.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "probe/probe_handles_win.h"
#include "probe/resolve_win.h"

namespace morvane {
namespace {

constexpr DWORD kPatienceMs = 20000;  // a limit for a hang, not a measurement

// What the work item saw, shared so that it outlives a failed test.
struct Seen {
    EventHandle go;
    EventHandle done;
    std::atomic<int> socket_error{-1};
    std::atomic<int> lookup_error{-1};
};

// Whether Winsock is started for this process: a socket can be made.
bool WinsockStarted() {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return WSAGetLastError() != WSANOTINITIALISED;
    closesocket(s);
    return true;
}

TEST(QueueWithWinsock, AnItemOutlivesTheProgramsWinsockCleanup) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);  // the program's own start
    auto seen = std::make_shared<Seen>();
    ASSERT_NE(seen->go.handle, nullptr);
    ASSERT_NE(seen->done.handle, nullptr);
    // Stands for a lookup the caller gave up on: it is still running when the
    // program reaches its exit.
    ASSERT_TRUE(QueueWithWinsock([seen] {
        WaitForSingleObject(seen->go.handle, kPatienceMs);
        seen->socket_error = WinsockStarted() ? 0 : WSANOTINITIALISED;
        ADDRINFOW hints{};
        hints.ai_family = AF_INET;
        hints.ai_flags = AI_NUMERICHOST;  // no DNS: the address is the name
        ADDRINFOW* list = nullptr;
        seen->lookup_error = GetAddrInfoW(L"127.0.0.1", nullptr, &hints, &list);
        if (list != nullptr) FreeAddrInfoW(list);
        SetEvent(seen->done.handle);
    }));
    ASSERT_EQ(WSACleanup(), 0);  // the exit's cleanup, with the item still inside
    EXPECT_TRUE(WinsockStarted()) << "the item holds no start of its own";
    SetEvent(seen->go.handle);
    ASSERT_EQ(WaitForSingleObject(seen->done.handle, kPatienceMs), WAIT_OBJECT_0);
    EXPECT_EQ(seen->socket_error, 0);
    EXPECT_EQ(seen->lookup_error, 0);

    // The item gives its start back right after it signalled: Winsock ends
    // stopped, the starts and cleanups balanced.
    bool stopped = false;
    for (DWORD waited = 0; waited < kPatienceMs && !stopped; waited += 10) {
        stopped = !WinsockStarted();
        if (!stopped) Sleep(10);
    }
    EXPECT_TRUE(stopped) << "the item never gave its start back";
}

}  // namespace
}  // namespace morvane
