#include "probe/resolve_win.h"

#include <ws2tcpip.h>

#include <memory>

namespace morvane {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

bool ResolveIpv4(const std::string& host, in_addr& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0 || raw == nullptr) return false;
    const std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
    if (list->ai_addr == nullptr || list->ai_family != AF_INET) return false;
    address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    return true;
}

}  // namespace morvane
