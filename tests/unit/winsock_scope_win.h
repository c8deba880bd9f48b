// Winsock started for one test, as the program's entry function starts it for
// the whole run.
#pragma once

#include <winsock2.h>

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

}  // namespace morvane::test
