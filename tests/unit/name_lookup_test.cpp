// Name lookups with a fake clock and scripted DNS answers: how long a probe
// waits, when a lookup is started, when a kept address is used, each address
// family apart, literals without a lookup, and which names reach the resolver.
#include "probe/name_lookup.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const IpAddress kAddressA{false, 0x7F000001, {}};  // 127.0.0.1
const IpAddress kAddressB{false, 0x7F000002, {}};  // 127.0.0.2
const IpAddress kAddress6{true, 0, *ParseIpv6("2001:db8::1")};

// How one scripted lookup ends: after `after`, with `result`.
struct Answer {
    milliseconds after;
    LookupResult result;
};
constexpr milliseconds kNever{24LL * 3600 * 1000};

Answer Address(milliseconds after, const IpAddress& address) { return {after, {LookupEnd::kAddress, address}}; }
Answer NoSuchName(milliseconds after) { return {after, {LookupEnd::kNoSuchName, {}}}; }
Answer Failure(milliseconds after) { return {after, {LookupEnd::kFailed, {}}}; }

// The script's key for a lookup: the host, after "v4:" or "v6:" for a family.
std::string Key(const std::string& host, AddressFamily family) {
    switch (family) {
        case AddressFamily::kIpv4:
            return "v4:" + host;
        case AddressFamily::kIpv6:
            return "v6:" + host;
        case AddressFamily::kAny:
            break;
    }
    return host;
}

// A resolver on a fake clock: each started lookup takes the next scripted
// answer for its host and family; waiting moves the clock.
struct FakeResolver {
    Clock::time_point now{};
    std::map<std::string, std::deque<Answer>> script;
    struct Lookup {
        Clock::time_point ends_at;
        LookupResult result;
        bool released = false;
    };
    std::map<LookupId, Lookup> lookups;
    std::map<std::string, int> started;
    int releases = 0;
    int double_releases = 0;
    milliseconds longest_wait{0};

    LookupHooks Hooks() {
        LookupHooks hooks;
        hooks.now = [this] { return now; };
        hooks.start = [this](const std::string& host, AddressFamily family) -> LookupId {
            const std::string key = Key(host, family);
            std::deque<Answer>& answers = script[key];
            if (answers.empty()) return 0;
            const Answer answer = answers.front();
            answers.pop_front();
            ++started[key];
            const LookupId id = lookups.size() + 1;
            lookups[id] = Lookup{now + answer.after, answer.result};
            return id;
        };
        hooks.wait = [this](LookupId id, int32_t wait_ms) -> std::optional<LookupResult> {
            const Lookup& lookup = lookups.at(id);
            EXPECT_FALSE(lookup.released) << "waited on a freed lookup";
            longest_wait = std::max(longest_wait, milliseconds(wait_ms));
            if (lookup.ends_at <= now + milliseconds(wait_ms)) {
                now = std::max(now, lookup.ends_at);
                return lookup.result;
            }
            now += milliseconds(wait_ms);
            return std::nullopt;
        };
        hooks.release = [this](LookupId id) {
            Lookup& lookup = lookups.at(id);
            if (lookup.released) ++double_releases;
            lookup.released = true;
            ++releases;
        };
        return hooks;
    }
};

// One probe's lookup: the address and how long the probe waited for it.
struct Probe {
    std::optional<IpAddress> address;
    milliseconds waited;
};

struct LookupFixture : testing::Test {
    FakeResolver dns;
    LookupBook book;
    LookupHooks hooks = dns.Hooks();

    Probe LookUpAt(milliseconds at, const std::string& host, int32_t timeout_ms = 400,
                   AddressFamily family = AddressFamily::kAny) {
        dns.now = std::max(dns.now, Clock::time_point{} + at);
        const Clock::time_point before = dns.now;
        const std::optional<IpAddress> address = LookUp(book, hooks, host, family, timeout_ms);
        return {address, std::chrono::duration_cast<milliseconds>(dns.now - before)};
    }
};

TEST_F(LookupFixture, AnAnswerWithinTheTimeoutIsUsedAtOnce) {
    dns.script["fast.example"] = {Address(milliseconds(30), kAddressA)};
    const Probe probe = LookUpAt(milliseconds(0), "fast.example");
    EXPECT_EQ(probe.address, kAddressA);
    EXPECT_EQ(probe.waited, milliseconds(30));
    EXPECT_EQ(dns.releases, 1);
}

TEST_F(LookupFixture, ASilentServerCostsEachProbeItsTimeoutAndOneLookupAtATime) {
    // The resolver gives up after 10 s; then the next lookup starts.
    dns.script["slow.example"] = {Failure(milliseconds(10000)), Failure(kNever)};
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        const Probe probe = LookUpAt(milliseconds(500 * cycle), "slow.example");
        EXPECT_EQ(probe.address, std::nullopt);
        EXPECT_LE(probe.waited, milliseconds(400));
        EXPECT_EQ(dns.started["slow.example"], 1);
    }
    EXPECT_EQ(dns.longest_wait, milliseconds(400));
    // The first lookup has ended by now: collected, freed, and a new one started.
    EXPECT_EQ(LookUpAt(milliseconds(10500), "slow.example").address, std::nullopt);
    EXPECT_EQ(dns.started["slow.example"], 2);
    EXPECT_EQ(dns.releases, 1);
    EXPECT_EQ(dns.double_releases, 0);
}

TEST_F(LookupFixture, TheLastAddressIsKeptWhileLookupsDoNotAnswer) {
    // The DNS server stops answering: the resolver gives up after 10 s, then
    // the next lookup hangs.
    dns.script["web.example"] = {Address(milliseconds(20), kAddressA), Failure(milliseconds(10000)), Failure(kNever)};
    EXPECT_EQ(LookUpAt(milliseconds(0), "web.example").address, kAddressA);
    // The kept address is probed without waiting, through the failure too.
    for (int cycle = 1; cycle < 15; ++cycle) {
        SCOPED_TRACE(cycle);
        const Probe probe = LookUpAt(milliseconds(1000 * cycle), "web.example");
        EXPECT_EQ(probe.address, kAddressA);
        EXPECT_EQ(probe.waited, milliseconds(0));
    }
    EXPECT_EQ(dns.started["web.example"], 3);
    // Until it is too old (it came at 20 ms): then the probe waits and is lost.
    const auto old = milliseconds(20) + std::chrono::duration_cast<milliseconds>(kKeepAddressFor) + milliseconds(1);
    const Probe late = LookUpAt(old, "web.example");
    EXPECT_EQ(late.address, std::nullopt);
    EXPECT_EQ(late.waited, milliseconds(400));
}

TEST_F(LookupFixture, ALateAnswerIsPickedUpByTheNextProbe) {
    dns.script["late.example"] = {Address(milliseconds(1500), kAddressA), Address(milliseconds(1500), kAddressB)};
    EXPECT_EQ(LookUpAt(milliseconds(0), "late.example").address, std::nullopt);
    EXPECT_EQ(LookUpAt(milliseconds(500), "late.example").address, std::nullopt);
    // The answer came at 1.5 s: the probe at 2 s uses it without waiting, and
    // the lookup it starts brings the newer address to a later probe.
    const Probe next = LookUpAt(milliseconds(2000), "late.example");
    EXPECT_EQ(next.address, kAddressA);
    EXPECT_EQ(next.waited, milliseconds(0));
    EXPECT_EQ(LookUpAt(milliseconds(4000), "late.example").address, kAddressB);
    EXPECT_EQ(dns.releases, 2);
}

TEST_F(LookupFixture, NoSuchNameDropsTheKeptAddress) {
    dns.script["gone.example"] = {Address(milliseconds(10), kAddressA), NoSuchName(milliseconds(10)),
                                  NoSuchName(milliseconds(10))};
    EXPECT_EQ(LookUpAt(milliseconds(0), "gone.example").address, kAddressA);
    EXPECT_EQ(LookUpAt(milliseconds(1000), "gone.example").address, kAddressA);  // its lookup answers later
    EXPECT_EQ(LookUpAt(milliseconds(2000), "gone.example").address, std::nullopt);
}

TEST_F(LookupFixture, HostsAreLookedUpApart) {
    dns.script["slow.example"] = {Failure(kNever)};
    dns.script["fast.example"] = {Address(milliseconds(5), kAddressB)};
    EXPECT_EQ(LookUpAt(milliseconds(0), "slow.example").address, std::nullopt);
    const Probe fast = LookUpAt(milliseconds(500), "fast.example");
    EXPECT_EQ(fast.address, kAddressB);
    EXPECT_EQ(fast.waited, milliseconds(5));
}

TEST_F(LookupFixture, EachFamilyIsLookedUpAndKeptApart) {
    dns.script["dual.example"] = {Address(milliseconds(5), kAddressA), Failure(kNever)};
    dns.script["v4:dual.example"] = {Address(milliseconds(5), kAddressB), Failure(kNever)};
    dns.script["v6:dual.example"] = {Address(milliseconds(5), kAddress6), Failure(kNever)};
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // Later cycles use the kept address of each family while its new lookup hangs.
        const milliseconds at(1000 * cycle);
        EXPECT_EQ(LookUpAt(at, "dual.example", 400, AddressFamily::kIpv6).address, kAddress6);
        EXPECT_EQ(LookUpAt(at, "dual.example", 400, AddressFamily::kAny).address, kAddressA);
        EXPECT_EQ(LookUpAt(at, "dual.example", 400, AddressFamily::kIpv4).address, kAddressB);
    }
    EXPECT_EQ(dns.started["v6:dual.example"], 2);
    EXPECT_EQ(dns.started["dual.example"], 2);
    EXPECT_EQ(dns.started["v4:dual.example"], 2);
}

TEST_F(LookupFixture, LiteralsOfTheFamilyAskedForNeedNoLookup) {
    struct Case {
        const char* host;
        AddressFamily family;
        std::optional<std::string> address;  // nothing: handed to the resolver
    } cases[] = {
        {"127.0.0.1", AddressFamily::kAny, "127.0.0.1"},
        {"127.0.0.1", AddressFamily::kIpv4, "127.0.0.1"},
        {"::1", AddressFamily::kIpv6, "::1"},
        {"fe80::1%12", AddressFamily::kIpv6, "fe80::1%12"},
        {"2001:DB8:0:0:0:0:0:1", AddressFamily::kAny, "2001:db8::1"},
        // A literal of the other family is the resolver's to refuse.
        {"127.0.0.1", AddressFamily::kIpv6, std::nullopt},
        {"::1", AddressFamily::kIpv4, std::nullopt},
        {"127.1", AddressFamily::kAny, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string key = Key(c.host, c.family);
        dns.script[key] = {NoSuchName(milliseconds(1))};
        const Probe probe = LookUpAt(milliseconds(0), c.host, 400, c.family);
        if (c.address) {
            ASSERT_TRUE(probe.address.has_value());
            EXPECT_EQ(FormatIpAddress(*probe.address), *c.address);
            EXPECT_EQ(dns.started[key], 0);
        } else {
            EXPECT_EQ(probe.address, std::nullopt);
            EXPECT_EQ(dns.started[key], 1);
        }
    }
}

TEST_F(LookupFixture, ALookupThatCannotStartIsLostAtOnce) {
    const Probe probe = LookUpAt(milliseconds(0), "unstartable.example");
    EXPECT_EQ(probe.address, std::nullopt);
    EXPECT_EQ(probe.waited, milliseconds(0));
}

TEST(ResolverName, HostBytesToTheNameTheResolverGets) {
    struct Case {
        std::string host;
        std::optional<std::u16string> name;
    } cases[] = {
        {"example.com", u"example.com"},
        {"127.0.0.1", u"127.0.0.1"},
        {"b\xC3\xBC" "cher.example", u"b\u00FCcher.example"},
        {"\xE4\xBE\x8B\xE5\xAD\x90.\xE6\xB5\x8B\xE8\xAF\x95", u"\u4F8B\u5B50.\u6D4B\u8BD5"},
        {"\xF0\x9F\x98\x80.example", u"\U0001F600.example"},
        // Bytes that are not UTF-8 (here a Latin-1 "ü") name no host.
        {"b\xFC" "cher.example", std::nullopt},
        {"host\xC3", std::nullopt},
        {"\xC0\xAF.example", std::nullopt},
        {"\xED\xA0\x80.example", std::nullopt},
        {"", std::nullopt},
        {std::string("a\0b.example", 11), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ResolverName(c.host), c.name);
    }
}

}  // namespace
}  // namespace morvane
