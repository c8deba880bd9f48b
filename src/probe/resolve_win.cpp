// The lookups behind probe/name_lookup.h on Windows: GetAddrInfoW with the
// host's UTF-16 name and the family asked for, run as a work item of the system's thread pool and
// signalling an event when it ends. No thread of the program waits for a
// lookup longer than its probe's timeout, and the exit never waits for one: the
// pool's threads end with the process. Each work item holds a Winsock start of
// its own, so the exit's WSACleanup is never the last one while a lookup runs.
// (GetAddrInfoExW's overlapped mode would do the same without a work item, but
// only from Windows 8 on.)
#include "probe/resolve_win.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "probe/held_work.h"
#include "probe/name_lookup.h"
#include "probe/probe_handles_win.h"

namespace morvane {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// One lookup. The work item holds a reference until it has ended, so the
// record outlives both the work item and every waiter.
struct Lookup {
    std::wstring name;
    AddressFamily family = AddressFamily::kAny;
    EventHandle ended;
    int error = 0;              // GetAddrInfoW's result, valid once `ended` is set
    ADDRINFOW* list = nullptr;  // the same
    Lookup() = default;
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    ~Lookup() {
        if (list != nullptr) FreeAddrInfoW(list);
    }
};

int SocketFamily(AddressFamily family) {
    switch (family) {
        case AddressFamily::kIpv4:
            return AF_INET;
        case AddressFamily::kIpv6:
            return AF_INET6;
        case AddressFamily::kAny:
            break;
    }
    return AF_UNSPEC;  // one lookup for both; ResultOf prefers IPv4
}

void RunLookup(Lookup& lookup) {
    ADDRINFOW hints{};
    hints.ai_family = SocketFamily(lookup.family);
    hints.ai_socktype = SOCK_STREAM;
    lookup.error = GetAddrInfoW(lookup.name.c_str(), nullptr, &hints, &lookup.list);
    SetEvent(lookup.ended.handle);
}

VOID CALLBACK RunQueued(PTP_CALLBACK_INSTANCE, PVOID context) {
    const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(context));
    (*run)();
}

bool QueueOnPool(std::function<void()> run) {
    auto item = std::make_unique<std::function<void()>>(std::move(run));
    if (!TrySubmitThreadpoolCallback(RunQueued, item.get(), nullptr)) return false;
    item.release();  // the work item frees it
    return true;
}

bool StartWinsock() {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// The first entry of `family` in the resolver's order.
std::optional<IpAddress> FirstOf(const ADDRINFOW* list, int family) {
    for (const ADDRINFOW* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family != family || a->ai_addr == nullptr) continue;
        if (family == AF_INET) {
            return IpAddress{false, ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr), {}};
        }
        if (a->ai_addrlen >= sizeof(sockaddr_in6)) {
            return IpAddress{true, 0, Ipv6Of(*reinterpret_cast<const sockaddr_in6*>(a->ai_addr))};
        }
    }
    return std::nullopt;
}

LookupResult ResultOf(const Lookup& lookup) {
    if (lookup.error == 0) {
        std::optional<IpAddress> found;
        if (lookup.family != AddressFamily::kIpv6) found = FirstOf(lookup.list, AF_INET);
        if (!found && lookup.family != AddressFamily::kIpv4) found = FirstOf(lookup.list, AF_INET6);
        if (found) return {LookupEnd::kAddress, *found};
        return {LookupEnd::kNoSuchName, {}};
    }
    // The DNS's own "no such name" and "no address of this kind"; anything else
    // (WSATRY_AGAIN after the server's time-outs, say) says nothing about the name.
    if (lookup.error == WSAHOST_NOT_FOUND || lookup.error == WSANO_DATA) return {LookupEnd::kNoSuchName, {}};
    return {LookupEnd::kFailed, {}};
}

// The lookups not yet released, by id.
struct Lookups {
    std::mutex mutex;
    std::map<LookupId, std::shared_ptr<Lookup>> by_id;
    LookupId last_id = 0;

    std::shared_ptr<Lookup> Find(LookupId id) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = by_id.find(id);
        return it == by_id.end() ? nullptr : it->second;
    }
};

LookupId StartLookup(Lookups& lookups, const std::string& host, AddressFamily family) {
    const std::optional<std::u16string> name = ResolverName(host);
    if (!name) return 0;
    auto lookup = std::make_shared<Lookup>();
    if (lookup->ended.handle == nullptr) return 0;
    lookup->family = family;
    lookup->name.assign(reinterpret_cast<const wchar_t*>(name->data()), name->size());
    if (!QueueWithWinsock([lookup] { RunLookup(*lookup); })) return 0;
    std::lock_guard<std::mutex> lock(lookups.mutex);
    const LookupId id = ++lookups.last_id;
    lookups.by_id.emplace(id, std::move(lookup));
    return id;
}

LookupHooks MakeHooks(Lookups& lookups) {
    LookupHooks hooks;
    hooks.start = [&lookups](const std::string& host, AddressFamily family) {
        return StartLookup(lookups, host, family);
    };
    hooks.wait = [&lookups](LookupId id, int32_t wait_ms) -> std::optional<LookupResult> {
        const std::shared_ptr<Lookup> lookup = lookups.Find(id);
        if (!lookup) return std::nullopt;
        if (WaitForSingleObject(lookup->ended.handle, static_cast<DWORD>(wait_ms)) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        return ResultOf(*lookup);
    };
    hooks.release = [&lookups](LookupId id) {
        std::lock_guard<std::mutex> lock(lookups.mutex);
        lookups.by_id.erase(id);
    };
    hooks.now = [] { return std::chrono::steady_clock::now(); };
    return hooks;
}

}  // namespace

bool QueueWithWinsock(std::function<void()> work) {
    HeldWorkHooks hooks;
    hooks.start_stack = StartWinsock;
    hooks.stop_stack = [] { WSACleanup(); };
    hooks.queue = QueueOnPool;
    return QueueHoldingStack(hooks, std::move(work));
}

std::optional<IpAddress> ResolveAddress(const std::string& host, AddressFamily family, int32_t timeout_ms) {
    // One book for the process: every probe thread shares what is known of each host.
    static Lookups lookups;
    static LookupBook book;
    static const LookupHooks hooks = MakeHooks(lookups);
    return LookUp(book, hooks, host, family, timeout_ms);
}

sockaddr_in SocketAddress4(uint32_t host_order) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host_order);
    return address;
}

sockaddr_in6 SocketAddress6(const Ipv6Address& address) {
    sockaddr_in6 socket_address{};
    socket_address.sin6_family = AF_INET6;
    static_assert(sizeof socket_address.sin6_addr == sizeof address.bytes);
    std::memcpy(&socket_address.sin6_addr, address.bytes.data(), address.bytes.size());
    socket_address.sin6_scope_id = address.scope_id;
    return socket_address;
}

Ipv6Address Ipv6Of(const sockaddr_in6& address) {
    Ipv6Address v6;
    std::memcpy(v6.bytes.data(), &address.sin6_addr, v6.bytes.size());
    v6.scope_id = address.sin6_scope_id;
    return v6;
}

}  // namespace morvane
