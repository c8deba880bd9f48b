// The route tracer's threads over a fake network: names, workers, reverse
// names, a worker thread that cannot be had, and a cancel part way.
#include "route/route_tracer.h"
#include "route/route_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace morvane {
namespace {

// Every destination is two routers away; "silent" never answers at all.
RouteAnswer TwoHops(const std::string& address, int32_t ttl) {
    if (address == "198.18.0.9") return {};
    if (ttl == 1) return {HopAnswer::kTimeExceeded, "198.18.1.1", 1};
    if (ttl == 2) return {HopAnswer::kTimeExceeded, "198.18.2.1", 2};
    return {HopAnswer::kEchoReply, address, 3};
}

RouteTracerHooks FakeHooks(RoutePacer& pacer) {
    RouteTracerHooks hooks;
    hooks.resolve = [](const std::string& name, AddressFamily, int32_t, std::string& address) {
        if (name == "nowhere.invalid") return false;
        address = name == "silent" ? "198.18.0.9" : name;
        return true;
    };
    hooks.make_prober = [] {
        return RouteProber([](const std::string& address, int32_t ttl, int32_t) { return TwoHops(address, ttl); });
    };
    hooks.reverse_names = [](const std::vector<std::string>& addresses) {
        std::map<std::string, std::string> names;
        for (const std::string& a : addresses) {
            if (a == "198.18.2.1") names[a] = "core.example";
        }
        return names;
    };
    hooks.pacer = &pacer;
    return hooks;
}

std::vector<Target> Targets(const std::vector<std::string>& hosts) {
    std::vector<Target> targets;
    for (const std::string& h : hosts) {
        Target t;
        t.label = u"T";
        t.host = h;
        targets.push_back(t);
    }
    return targets;
}

TEST(RouteTracer, TracesEveryTargetWithItsNamesAndAddresses) {
    RoutePacer pacer(std::chrono::milliseconds(1));
    const std::vector<RouteTrace> traces =
        TraceRoutes(Targets({"198.18.3.1", "198.18.3.2:443", "nowhere.invalid"}), 3, 100, nullptr, FakeHooks(pacer), 5);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0].address, "198.18.3.1");
    EXPECT_EQ(traces[0].hops, 3);
    EXPECT_EQ(traces[0].rounds, 3);
    EXPECT_EQ(traces[0].probes.size(), 9u);
    EXPECT_EQ(traces[0].names.at("198.18.2.1"), "core.example");
    EXPECT_TRUE(traces[1].tcp_target);
    EXPECT_EQ(traces[1].address, "198.18.3.2");  // a TCP target is traced to its host
    EXPECT_EQ(traces[1].probes.size(), 9u);
    EXPECT_TRUE(traces[2].address.empty());
    EXPECT_TRUE(traces[2].probes.empty());
}

TEST(RouteTracer, TracesTheAddressOfTheFamilyTheHostAsksFor) {
    RoutePacer pacer(std::chrono::milliseconds(1));
    RouteTracerHooks hooks = FakeHooks(pacer);
    // A name with both kinds of address; the routers answer from IPv6 addresses.
    hooks.resolve = [](const std::string& name, AddressFamily family, int32_t, std::string& address) {
        if (name == "2001:db8::9" && family == AddressFamily::kIpv6) {
            address = name;  // a literal is its own address
            return true;
        }
        if (name != "dual.example") return false;
        address = family == AddressFamily::kIpv6 ? "2001:db8::9" : "198.18.3.9";
        return true;
    };
    hooks.make_prober = [] {
        return RouteProber([](const std::string& address, int32_t ttl, int32_t) -> RouteAnswer {
            if (ttl < 3) return {HopAnswer::kTimeExceeded, "2001:db8:" + std::to_string(ttl) + "::1", ttl};
            return {HopAnswer::kEchoReply, address, 3};
        });
    };
    const std::vector<RouteTrace> traces =
        TraceRoutes(Targets({"v6:dual.example:443", "dual.example", "[2001:db8::9]"}), 2, 100, nullptr, hooks, 5);
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0].address, "2001:db8::9");
    EXPECT_TRUE(traces[0].tcp_target);
    EXPECT_EQ(traces[1].address, "198.18.3.9");
    EXPECT_EQ(traces[2].address, "2001:db8::9");
    // The hop table keeps the routers' IPv6 text as it came.
    const RouteTable table = BuildRouteTable(traces[0]);
    ASSERT_EQ(table.hops.size(), 3u);
    EXPECT_EQ(MainAddress(table.hops[1]), "2001:db8:2::1");
    EXPECT_EQ(MainAddress(table.hops[2]), "2001:db8::9");
    EXPECT_TRUE(table.reached);
}

TEST(RouteTracer, GoesOnWithTheWorkersItCouldStart) {
    struct Case {
        int allowed;  // thread starts that succeed
        size_t probes;
    };
    // One thread for the name, then the workers: none at all traces nothing.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 9}, Case{5, 9}}) {
        SCOPED_TRACE(c.allowed);
        RoutePacer pacer(std::chrono::milliseconds(1));
        RouteTracerHooks hooks = FakeHooks(pacer);
        int started = 0;
        hooks.start_thread = [&](std::function<void()> body) {
            if (started >= c.allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
        const std::vector<RouteTrace> traces = TraceRoutes(Targets({"198.18.3.1"}), 3, 100, nullptr, hooks, 5);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].address, "198.18.3.1");  // looked up here when no thread could be had
        EXPECT_EQ(traces[0].probes.size(), c.probes);
    }
}

TEST(RouteTracer, ManyCallsCancelledPartWayEndWithinOneTimeOut) {
    // Every probe waits its whole time-out; 8 calls over silent targets want
    // far more than the process's 16 slots, so most workers wait for a slot.
    constexpr int32_t kTimeoutMs = 400;
    RoutePacer pacer;
    RouteTracerHooks hooks = FakeHooks(pacer);
    hooks.make_prober = [] {
        return RouteProber([](const std::string&, int32_t, int32_t timeout_ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
            return RouteAnswer{};
        });
    };
    std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> calls;
    for (int i = 0; i < 8; ++i) {
        calls.emplace_back([&] { TraceRoutes(Targets({"silent", "silent"}), 3, kTimeoutMs, &cancel, hooks); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
    for (std::thread& call : calls) call.join();
    const auto after_cancel = std::chrono::steady_clock::now() - cancelled_at;
    // One probe's time-out, plus a generous margin for a loaded machine; a
    // worker that still sent its probe after the cancel would add one more
    // time-out per wait in the queue.
    EXPECT_LT(after_cancel, std::chrono::milliseconds(kTimeoutMs + 1500));
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
}

}  // namespace
}  // namespace morvane
