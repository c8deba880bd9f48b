// The handle owners the echo probe, the name lookups and the route tracer
// share: an ICMP handle and a manual-reset event, each closed on every path.
// Only *_win.cpp files include this header.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

namespace morvane {

struct IcmpHandle {
    HANDLE handle = IcmpCreateFile();
    IcmpHandle() = default;
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    ~IcmpHandle() {
        if (handle != INVALID_HANDLE_VALUE) IcmpCloseHandle(handle);
    }
};

struct EventHandle {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EventHandle() = default;
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    ~EventHandle() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

}  // namespace morvane
