// The optional metrics keys: an unreadable value counts as missing (no server,
// loopback, no file), and the default file names none of them.
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "config/ipv4_text.h"
#include "test_support.h"

namespace morvane {
namespace {

// A port outside 1 to 65535 has to be refused before it is narrowed to uint16_t. The 65537 row
// shows this: cut to 16 bits it would come out as 1, while 65536 would wrap to 0 and look right by
// accident. Port 0 doubles as "no server", so a written 0 and an unreadable value give the same
// result.
TEST(ConfigMetrics, PortIsOneTo65535InPlainDigits) {
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {
        {"", 0},
        {"metrics_port = 9464", 9464},
        {"metrics_port=1", 1},
        {"metrics_port = 65535", 65535},
        {"metrics_port = 65536", 0},
        {"metrics_port = 65537", 0},
        {"metrics_port = 99999999999999999999", 0},
        {"metrics_port = 0", 0},
        {"metrics_port = -9464", 0},
        {"metrics_port = +9464", 0},
        {"metrics_port = 9464x", 0},
        {"metrics_port = 94 64", 0},
        {"metrics_port =", 0},
        {"metrics_port = 9464 # scraped by the office", 9464},
        {"metrics_port = 9464\nmetrics_port = on", 0},  // the last line counts, and it is unreadable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSettings(c.text).metrics.port, c.port);
    }
}

TEST(ConfigMetrics, AddressIsADottedLiteralOrElseLoopback) {
    const struct {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"", kLoopbackIpv4},
        {"metrics_address = 192.168.1.20", 0xC0A80114},
        {"metrics_address = 0.0.0.0", 0},
        {"metrics_address = 255.255.255.255", 0xFFFFFFFF},
        {"metrics_address = 127.0.0.2", 0x7F000002},
        {"metrics_address = 0", kLoopbackIpv4},  // 0.0.0.0 only when written out
        {"metrics_address =", kLoopbackIpv4},
        {"metrics_address = 192.168.1", kLoopbackIpv4},
        {"metrics_address = 192.168.1.20.5", kLoopbackIpv4},
        {"metrics_address = 192.168.1.256", kLoopbackIpv4},
        {"metrics_address = 192.168.01.20", kLoopbackIpv4},  // octal to some readers
        {"metrics_address = 192.168.1.20:9464", kLoopbackIpv4},
        {"metrics_address = 192. 168.1.20", kLoopbackIpv4},
        {"metrics_address = -1.0.0.0", kLoopbackIpv4},
        {"metrics_address = any", kLoopbackIpv4},
        {"metrics_address = 0.0.0.0\nmetrics_address = 0.0.0.O", kLoopbackIpv4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSettings(c.text).metrics.address, c.address);
    }
    // The way back to text uses the same byte order, and zero has to come out with all four parts,
    // because a bare "0" is not read as an address.
    EXPECT_EQ(FormatIpv4(0xC0A80114), "192.168.1.20");
    EXPECT_EQ(FormatIpv4(0), "0.0.0.0");
}

TEST(ConfigMetrics, FileMustEndInProm) {
    const struct {
        const char* text;
        const char* file;
    } cases[] = {
        {"", ""},
        {"metrics_file = morvane.prom", "morvane.prom"},
        {"metrics_file = C:\\exporter\\textfile\\desk 12.PROM", "C:\\exporter\\textfile\\desk 12.PROM"},
        {"metrics_file = 指标/延迟.prom", "指标/延迟.prom"},
        {"metrics_file = morvane.txt", ""},
        {"metrics_file = morvane.prom.tmp", ""},
        {"metrics_file = .prom", ""},
        {"metrics_file = textfile\\.prom", ""},
        {"metrics_file =", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSettings(c.text).metrics.file, c.file);
    }
}

TEST(ConfigMetrics, RealFileWithEveryKeyAndTheDefaultFileWithNone) {
    test::TempDir dir;
    const std::string path = dir.File("config.ini");
    // The UTF-8 mark sits directly before interval_ms and the lines end in CR LF, so a mark read
    // as part of the key or a CR left in a value would fail the checks below.
    test::WriteBytes(path,
                     "\xEF\xBB\xBFinterval_ms = 500\r\n"
                     "metrics_port = 9464\r\n"
                     "metrics_address = 0.0.0.0\r\n"
                     "metrics_allow = 10.0.0.0/8, 192.168.5.7\r\n"
                     "metrics_file = textfile/morvane.prom\r\n"
                     "target = 网关|192.168.1.1|80\r\n");
    const Settings s = LoadSettings(path);
    EXPECT_EQ(s.metrics.port, 9464);
    // Zero can only come from the address line itself, as a missing or refused one would give
    // loopback.
    EXPECT_EQ(s.metrics.address, 0u);
    EXPECT_EQ(s.metrics.allow, "10.0.0.0/8, 192.168.5.7");
    EXPECT_EQ(s.metrics.file, "textfile/morvane.prom");
    EXPECT_EQ(s.interval_ms, 500);
    ASSERT_EQ(s.targets.size(), 1u);

    const std::string text = DefaultConfigText();
    EXPECT_EQ(text.find("metrics"), std::string::npos);
    // The text holds no metrics key at this point, so these four values are the fallbacks.
    const MetricsSettings d = ParseSettings(text).metrics;
    EXPECT_EQ(d.port, 0);
    EXPECT_EQ(d.address, kLoopbackIpv4);
    EXPECT_EQ(d.allow, "");
    EXPECT_EQ(d.file, "");
}

}  // namespace
}  // namespace morvane
