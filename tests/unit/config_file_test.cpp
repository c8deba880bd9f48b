// config.ini reading: the file format, value ranges, target values, the default
// file and the fallbacks.
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>

#include "write_only_posix.h"
#endif

#include "platform/file_io.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::Fixture;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Parses text in memory, so no file is read or written and no fallback targets are added. A text
// without a valid target gives an empty list here, whereas LoadSettings would fill in two.
Settings Parse(const std::string& text) { return ParseSettings(text); }

// Loading from a path with no file must both write the default text and return the settings that
// text describes. The target count tells the two sources apart: the default text holds three
// targets, the built-in fallback two.
TEST(ConfigFile, MissingFileGetsTheDefaultTextByteForByte) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    const Settings s = LoadSettings(path);

    // The fixture pins the text twice, once as written to disk and once as returned by
    // DefaultConfigText. A change to the default text therefore needs the same change in the
    // fixture, and a line-end conversion during the write would show up here.
    EXPECT_EQ(ReadBytes(path), ReadBytes(Fixture("default_config.ini")));
    EXPECT_EQ(DefaultConfigText(), ReadBytes(Fixture("default_config.ini")));
    // The write must leave no file with the .tmp suffix beside the config file.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(s.x, 80);
    EXPECT_EQ(s.y, 80);
    EXPECT_EQ(s.interval_ms, 1000);
    EXPECT_EQ(s.timeout_ms, 800);
    EXPECT_TRUE(s.enable_log);
    EXPECT_EQ(s.log_dir, "logs");
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run when
    // it is shorter.
    ASSERT_EQ(s.targets.size(), 3u);
    EXPECT_EQ(s.targets[0].label, u"CF");
    EXPECT_EQ(s.targets[0].host, kFirstResolver);
    EXPECT_EQ(s.targets[1].label, u"DNS");
    EXPECT_EQ(s.targets[1].host, kSecondResolver);
    EXPECT_EQ(s.targets[2].label, u"BILI");
    EXPECT_EQ(s.targets[2].host, kWebSiteHost);
    // 120 is also what a target gets when its line gives no limit, so this holds whether or not
    // the default text spells it out.
    for (const Target& t : s.targets) EXPECT_EQ(t.warn_ms, 120);
}

// A file that exists but is empty counts as the user's own: it stays empty on disk. The settings
// come from the built-in values, with the two fallback targets instead of the three of the default
// text.
TEST(ConfigFile, EmptyFileIsNotRewrittenAndGivesFallbackTargets) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    WriteBytes(path, "");
    const Settings s = LoadSettings(path);
    EXPECT_EQ(ReadBytes(path), "");
    ASSERT_EQ(s.targets.size(), 2u);
    EXPECT_EQ(s.targets[0].label, u"CF");
    EXPECT_EQ(s.targets[0].host, kFirstResolver);
    EXPECT_EQ(s.targets[1].label, u"DNS");
    EXPECT_EQ(s.targets[1].host, kSecondResolver);
    EXPECT_EQ(s.interval_ms, 1000);
}

// The default text cannot be written because the parent folder does not exist. LoadSettings must
// not create that folder, and the failed write must still end in usable settings, with two targets
// to ping and a log folder name.
TEST(ConfigFile, MissingAndNotCreatableGivesDefaultsAndFallback) {
    TempDir dir;
    const std::string path = dir.File("no-such-folder/config.ini");
    const Settings s = LoadSettings(path);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
    EXPECT_EQ(s.targets.size(), 2u);
    EXPECT_EQ(s.log_dir, "logs");
}

// Natively a socket node stands for a file that exists but cannot be read, and
// that a careless write would replace; the Windows tests also lock a real file.
TEST(ConfigFile, UnreadableFileIsLeftAloneAndGivesFallback) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
#ifdef _WIN32
    std::filesystem::create_directory(path);
#else
    // The mode grants read and write, so a failing open comes from the kind of node and not from
    // permissions. That keeps the test valid for a user whom permission bits do not stop, such as
    // root.
    ASSERT_EQ(::mknod(path.c_str(), S_IFSOCK | 0666, 0), 0);
#endif
    const Settings s = LoadSettings(path);
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::is_directory(path));
#else
    EXPECT_TRUE(std::filesystem::is_socket(path));
#endif
    ASSERT_EQ(s.targets.size(), 2u);
    EXPECT_EQ(s.targets[0].label, u"CF");
    // Counts the folder's entries: a default-constructed directory_iterator is the end iterator.
    // One entry means that neither a temporary file nor a renamed copy was left beside the node.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

#ifndef _WIN32
// A file that cannot be read but could be replaced: only a missing file may
// get the default text, or the user's targets would be gone.
TEST(ConfigFile, WriteOnlyFileIsNotReplacedByDefaults) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    const std::string mine = "target = Mine|127.0.0.1\nx = 5\n";
    EXPECT_TRUE(test::WithWriteOnlyFile(path, mine, [&] {
        const Settings s = LoadSettings(path);
        // The file says x = 5, so x == 80 shows that nothing was read from it, and the two targets
        // starting with CF show that the fallback was used. Both are checked while the file is
        // still write-only.
        return s.targets.size() == 2 && s.targets[0].label == u"CF" && s.x == 80;
    }));
    EXPECT_EQ(ReadBytes(path), mine);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
#endif

// A reload never writes: a file that is missing, unreadable or without a valid
// target gives nothing, and the running settings stay.
TEST(ConfigFile, ReloadReadsOnlyAFileWithATarget) {
    // A null text and an empty text are different cases: null means no file is created at all,
    // while "" creates a file of zero bytes. Both must end without settings.
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file at all
        bool settings;
    };
    // The invalid rows fail for different reasons: no host, no label, and port 0. In the third row
    // interval_ms = 500 is a good line, yet it does not make the reload succeed, because a valid
    // target is what decides.
    const Case cases[] = {
        {"missing", nullptr, false},
        {"empty", "", false},
        {"only invalid targets", "interval_ms = 500\ntarget = NoHost|\ntarget = |127.0.0.1\ntarget = Bad|h:0\n", false},
        {"one good target among bad ones", "interval_ms = 500\ntarget = NoHost|\ntarget = Lo|127.0.0.1|90\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("config.ini");
        if (c.text != nullptr) WriteBytes(path, c.text);
        const std::optional<Settings> s = ReloadSettings(path);
        // Must be an ASSERT: if a result were missing where one is expected, the loop would skip
        // the row, and the checks further down dereference s.
        ASSERT_EQ(s.has_value(), c.settings);
        EXPECT_EQ(std::filesystem::exists(path), c.text != nullptr);
        // Expects no entry at all for the missing file, which shows that a reload does not write
        // the default text the way LoadSettings does, and exactly one entry otherwise.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), c.text != nullptr ? 1 : 0);
        if (c.text != nullptr) {
            EXPECT_EQ(ReadBytes(path), c.text);
        }
        if (!s) continue;
        EXPECT_EQ(s->interval_ms, 500);
        ASSERT_EQ(s->targets.size(), 1u);
        EXPECT_EQ(s->targets[0].label, u"Lo");
        EXPECT_EQ(s->targets[0].host, "127.0.0.1");
        EXPECT_EQ(s->targets[0].warn_ms, 90);
    }
}

// Something at the path that cannot be read: natively a file with a good
// target but without read permission, on Windows a folder by the file's name.
TEST(ConfigFile, ReloadOfAnUnreadableFileGivesNothing) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
#ifdef _WIN32
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_FALSE(ReloadSettings(path).has_value());
    EXPECT_TRUE(std::filesystem::is_directory(path));
#else
    // The text holds a valid target on purpose. If it could be read, ReloadSettings would return
    // settings, so an empty result can come only from the failed read.
    const std::string mine = "target = Mine|127.0.0.1\n";
    EXPECT_TRUE(test::WithWriteOnlyFile(path, mine, [&] { return !ReloadSettings(path).has_value(); }));
    EXPECT_EQ(ReadBytes(path), mine);
#endif
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Both ranges include their ends: 200 to 60000 for interval_ms and 50 to 10000 for timeout_ms. A
// value outside is ignored, not clamped, so an earlier good line stays in force: 500 followed by
// 50 gives 500. The alert keys behave differently, as a bad later line sets those back to the
// default. Key names are case-sensitive.
TEST(ConfigFile, ValueRangesAndTheirEdges) {
    struct Case {
        const char* text;
        int32_t interval_ms;
        int32_t timeout_ms;
    } cases[] = {
        {"interval_ms = 100", 1000, 800},   {"interval_ms = 70000", 1000, 800},
        {"interval_ms = 199", 1000, 800},   {"interval_ms = 200", 200, 800},
        {"interval_ms = 60000", 60000, 800}, {"interval_ms = 60001", 1000, 800},
        {"timeout_ms = 49", 1000, 800},     {"timeout_ms = 50", 1000, 50},
        {"timeout_ms = 10000", 1000, 10000}, {"timeout_ms = 10001", 1000, 800},
        {"interval_ms = 500\ninterval_ms = 50", 500, 800},
        {"interval_ms = 500\ninterval_ms = 700", 700, 800},
        {"Interval_ms = 500", 1000, 800},
        {"interval_ms = 99999999999", 1000, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Settings s = Parse(c.text);
        // Both fields are checked in each row, so a line for one key that changed the other would
        // fail too.
        EXPECT_EQ(s.interval_ms, c.interval_ms);
        EXPECT_EQ(s.timeout_ms, c.timeout_ms);
    }
}

// The alert stays on unless the value is exactly one of the listed off words, so "OFF" and an
// empty value leave it on. For the counts, alert_lost takes 1 but not 0, and alert_slow takes 100
// but not 101. A refused count gives the default, 3 or 5, and is not clamped to the nearest limit.
TEST(ConfigFile, AlertKeys) {
    struct Case {
        const char* text;
        bool enabled;
        int32_t lost;
        int32_t slow;
    } cases[] = {
        {"", true, 3, 5},
        {"alert = off", false, 3, 5},   {"alert = false", false, 3, 5}, {"alert = 0", false, 3, 5},
        {"alert = no", false, 3, 5},    {"alert = on", true, 3, 5},     {"alert = OFF", true, 3, 5},
        {"alert =", true, 3, 5},        {"alert = off\nalert = on", true, 3, 5},
        {"alert_lost = 1\nalert_slow = 100", true, 1, 100},
        {"alert_lost = 0\nalert_slow = 101", true, 3, 5},
        {"alert_lost = 7\nalert_lost = x", true, 3, 5},  // unreadable: the default, not the line before
        {"alert_lost = -2", true, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Settings s = Parse(c.text);
        EXPECT_EQ(s.alert.enabled, c.enabled);
        EXPECT_EQ(s.alert.lost, c.lost);
        EXPECT_EQ(s.alert.slow, c.slow);
    }
}

// Read from a real file, as at start-up: only the listed words switch the
// sound on, in the same letter case as the alert key's words.
TEST(ConfigFile, AlertSoundFromAFile) {
    // Here an unknown word means off, the reverse of the alert key. It also undoes an earlier
    // line: "on" followed by "loud" ends as off.
    struct Case {
        const char* lines;
        bool sound;
    } cases[] = {
        {"", false},
        {"alert_sound = on\n", true},    {"alert_sound = true\n", true}, {"alert_sound = 1\n", true},
        {"alert_sound = yes\n", true},   {"alert_sound = ON\n", false},  {"alert_sound = off\n", false},
        {"alert_sound = 2\n", false},    {"alert_sound =\n", false},
        {"alert_sound = on\r\nalert = off\r\n", true},  // its own key: the alert switch leaves it
        {"alert_sound = on\nalert_sound = loud\n", false},
    };
    TempDir dir;
    const std::string path = dir.File("config.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The rows share one path, and each write replaces the previous row's text. The target
        // line keeps LoadSettings from using its two fallback targets, so a count of one shows
        // that this text was parsed.
        WriteBytes(path, std::string("target = A|127.0.0.1|100\n") + c.lines);
        const Settings s = LoadSettings(path);
        EXPECT_EQ(s.alert.sound, c.sound);
        ASSERT_EQ(s.targets.size(), 1u);  // the file itself was read
    }
}

// From a file on disk, as the program reads it. 0 is a value here (off), so a
// value without digits must give the default rather than switch the kind off.
TEST(ConfigFile, AlertLossKeyFromAFile) {
    // The range is 0 to 100, both ends included. ParseConfigInt returns 0 for "x" as well as for
    // "0", so its result alone cannot tell a missing number from off; whether digits are present
    // has to be checked as well. Text after the digits is ignored, which is why "12%" gives 12.
    struct Case {
        const char* lines;
        int32_t loss;
    } cases[] = {
        {"", 5},
        {"alert_loss = 0\n", 0},
        {"alert_loss = 1\r\n", 1},
        {"alert_loss = 100 # all of them\n", 100},
        {"alert_loss = 12%\n", 12},
        {"alert_loss = 101\n", 5},
        {"alert_loss = -1\n", 5},
        {"alert_loss = x\n", 5},
        {"alert_loss =\n", 5},
        {"alert_loss = 99999999999\n", 5},
        {"alert_loss = 7\nalert_loss = off\n", 5},  // unreadable: the default, not the line before
    };
    TempDir dir;
    const std::string path = dir.File("config.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteBytes(path, std::string("target = A|127.0.0.1\n") + c.lines);
        const Settings s = LoadSettings(path);
        EXPECT_EQ(s.alert.loss, c.loss);
        // The neighbouring keys have similar names, so these two lines make sure that an
        // alert_loss line is not taken for alert_lost or alert_slow.
        EXPECT_EQ(s.alert.lost, kDefaultAlertLost);
        EXPECT_EQ(s.alert.slow, kDefaultAlertSlow);
        ASSERT_EQ(s.targets.size(), 1u);
    }
}

// From a file on disk: "en" switches every text to English, anything else
// is read as a missing key (Chinese); the last line wins, as for every key.
TEST(ConfigFile, LanguageKeyFromAFile) {
    // The value must match "en" exactly: "EN" and "english" both give Chinese. An unknown later
    // line also cancels an earlier "en", as the row ending in "de" shows.
    struct Case {
        const char* lines;
        Language language;
    } cases[] = {
        {"", Language::kZh},
        {"language = en\n", Language::kEn},
        {"language=en\r\n", Language::kEn},
        {"language = en # English\n", Language::kEn},
        {"language = zh\n", Language::kZh},
        {"language = EN\n", Language::kZh},
        {"language = english\n", Language::kZh},
        {"language = fr\n", Language::kZh},
        {"language =\n", Language::kZh},
        {"language = en\nlanguage = de\n", Language::kZh},
        {"language = zh\nlanguage = en\n", Language::kEn},
    };
    TempDir dir;
    const std::string path = dir.File("config.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteBytes(path, std::string("target = A|127.0.0.1\n") + c.lines);
        const Settings s = LoadSettings(path);
        EXPECT_EQ(s.language, c.language);
        ASSERT_EQ(s.targets.size(), 1u);
        // Start-up and reload must agree on the same file. The target line written above is needed
        // here too, because ReloadSettings returns nothing for a file without a valid target.
        const std::optional<Settings> reloaded = ReloadSettings(path);
        ASSERT_TRUE(reloaded.has_value());
        EXPECT_EQ(reloaded->language, c.language);
    }
    // The default file names no language.
    EXPECT_EQ(DefaultConfigText().find("language"), std::string::npos);
}

// Positions have no range check, so negative values pass, as a screen left of or above the main
// one needs. A value without digits gives 0 rather than the default 80. Reading stops at the first
// character that is not a digit: "1e3" gives 1 and "0x50" gives 0. A line without an equals sign
// is ignored.
TEST(ConfigFile, PositionLinesInEveryForm) {
    struct Case {
        const char* text;
        int32_t x;
        int32_t y;
    } cases[] = {
        {"x=10\ny=20", 10, 20},
        {"x =10\ny= 20", 10, 20},
        {"  \t x   =   10  \t\n y\t=\t20", 10, 20},
        {"x = 10\nx = 20", 20, 80},
        {"x =", 0, 80},
        {"x = -1920\ny = -15", -1920, -15},
        {"X = 10\nY = 20", 80, 80},
        {"x = 80px", 80, 80},
        {"x = 1e3", 1, 80},
        {"x = 0x50", 0, 80},
        {"x = 99999999999\ny = -99999999999", 2147483647, -2147483647 - 1},
        {"# x = 10", 80, 80},
        {"x 10", 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Settings s = Parse(c.text);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
    }
}

// The reader takes one optional sign and then digits up to the first other character. It does not
// skip spaces, so " 5" gives 0 and callers must trim first. Values beyond int32 stop at the
// nearest limit. The 30-digit row would overflow even a 64-bit sum, so the limit has to apply
// while digits are still being added.
TEST(ConfigFile, IntegerReading) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},         {"+", 0},          {"-", 0},        {"+7", 7},        {"-7", -7},
        {"007", 7},      {"12abc", 12},     {"abc", 0},      {" 5", 0},        {"--5", 0},
        {"2147483647", 2147483647},         {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},   {"-2147483649", -2147483647 - 1},
        {"123456789012345678901234567890", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseConfigInt(c.text), c.value);
    }
}

// Matching is exact, not case-insensitive: "true" and "TRUE" count, "True" does not. Any other
// value, the empty one included, turns logging off, although a file without this key leaves it on.
TEST(ConfigFile, EnableLogWords) {
    struct Case {
        const char* value;
        bool enabled;
    } cases[] = {
        {"1", true},     {"true", true},   {"TRUE", true},  {"yes", true},   {"True", false},
        {"Yes", false},  {"on", false},    {"false", false}, {"0", false},   {"", false},
        {"yes please", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Parse(std::string("enable_log = ") + c.value).enable_log, c.enabled);
        // Starting from false proves that a true word really sets it.
        EXPECT_EQ(Parse(std::string("enable_log = 0\nenable_log = ") + c.value).enable_log, c.enabled);
    }
}

// log_dir and log_file set the same field, and the later line wins whichever name it uses. An
// empty value is skipped, so it keeps what was there, either the default or an earlier line. The
// line is split at its first equals sign, so "a = b" survives as a value, and quotes and
// backslashes are kept as they are.
TEST(ConfigFile, LogDirAndItsSecondName) {
    EXPECT_EQ(Parse("log_dir =").log_dir, "logs");
    EXPECT_EQ(Parse("log_dir = d:\\ping").log_dir, "d:\\ping");
    EXPECT_EQ(Parse("log_file = other").log_dir, "other");
    EXPECT_EQ(Parse("log_dir = a\nlog_file = b").log_dir, "b");
    EXPECT_EQ(Parse("log_file = b\nlog_file =").log_dir, "b");
    EXPECT_EQ(Parse("log_dir = a = b").log_dir, "a = b");
    EXPECT_EQ(Parse("log_dir = \"quoted\"").log_dir, "\"quoted\"");
}

TEST(ConfigFile, TargetValues) {
    // The comment is cut off before the value is split at the bars. "A#B|h" shrinks to "A", which
    // has no bar, so no target is added; "A|h#x|5" shrinks to "A|h" and loses its limit, giving
    // 120. A limit below 1 or without digits also gives 120, and a fourth part is ignored. A bad
    // port drops the whole target instead of falling back to a plain host.
    struct Case {
        const char* line;
        bool added;
        // Labels are held as UTF-16 while the file is UTF-8, so the Chinese row also checks the
        // conversion. The null pointers in the refused rows are never compared, because the loop
        // moves on before that.
        const char16_t* label;
        const char* host;
        int32_t warn_ms;
    } cases[] = {
        {"target = Home|127.0.0.1|50", true, u"Home", "127.0.0.1", 50},
        {"target =   My Router  |  127.0.0.1   |  80  # the box upstairs", true, u"My Router", "127.0.0.1", 80},
        {"target = A|h", true, u"A", "h", 120},
        {"target = A|h|", true, u"A", "h", 120},
        {"target = A|h|0", true, u"A", "h", 120},
        {"target = A|h|-5", true, u"A", "h", 120},
        {"target = A|h|fast", true, u"A", "h", 120},
        {"target = A|h|50ms", true, u"A", "h", 50},
        {"target = A|h|100|extra", true, u"A", "h", 100},
        {"target = A|h|1", true, u"A", "h", 1},
        {"target = A|h|99999999999", true, u"A", "h", 2147483647},
        {"target = A|host name|7", true, u"A", "host name", 7},
        {"target = A#B|h", false, nullptr, nullptr, 0},
        {"target = A|h#x|5", true, u"A", "h", 120},
        {"target = A|h|5#x", true, u"A", "h", 5},
        {"target = 电信|127.0.0.1", true, u"电信", "127.0.0.1", 120},
        {"target = A=B|h=1", true, u"A=B", "h=1", 120},
        {"target = Ah", false, nullptr, nullptr, 0},
        {"target = |h|5", false, nullptr, nullptr, 0},
        {"target =  \t |h", false, nullptr, nullptr, 0},
        {"target = A|", false, nullptr, nullptr, 0},
        {"target = A|  |5", false, nullptr, nullptr, 0},
        {"target =", false, nullptr, nullptr, 0},
        {"Target = A|h", false, nullptr, nullptr, 0},
        // A port makes a TCP target; the host text stays as written.
        {"target = Web|example.com:443|150", true, u"Web", "example.com:443", 150},
        {"target = W| 127.0.0.1:8080 ", true, u"W", "127.0.0.1:8080", 120},
        {"target = W|h:0", false, nullptr, nullptr, 0},
        {"target = W|h:65536|5", false, nullptr, nullptr, 0},
        {"target = W|h:|5", false, nullptr, nullptr, 0},
        {"target = W|:80", false, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Settings s = Parse(c.line);
        ASSERT_EQ(s.targets.size(), c.added ? 1u : 0u);
        if (!c.added) continue;
        EXPECT_EQ(s.targets[0].label, c.label);
        EXPECT_EQ(s.targets[0].host, c.host);
        EXPECT_EQ(s.targets[0].warn_ms, c.warn_ms);
    }
}

// A broken line leaves no gap in the list, and equal targets are not merged: the second A is kept
// as an entry of its own.
TEST(ConfigFile, TargetsKeepFileOrderAndInvalidOnesAreSkipped) {
    const Settings s = Parse("target = A|a\ntarget = broken\ntarget = B|b|5\ntarget = A|a\n");
    ASSERT_EQ(s.targets.size(), 3u);
    EXPECT_EQ(s.targets[0].label, u"A");
    EXPECT_EQ(s.targets[1].label, u"B");
    EXPECT_EQ(s.targets[1].warn_ms, 5);
    EXPECT_EQ(s.targets[2].label, u"A");
}

TEST(ConfigFile, InvalidUtf8LabelIsReplacedNotDropped) {
    // 0xC3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. The lone byte becomes one
    // replacement character and reading resumes at "(", so that character is not swallowed.
    const Settings s = Parse("target = \xC3(x|h");
    ASSERT_EQ(s.targets.size(), 1u);
    EXPECT_EQ(s.targets[0].label, u"\uFFFD(x");
}

TEST(ConfigFile, EveryTargetInvalidGivesFallbackTargets) {
    TempDir dir;
    const std::string path = dir.File("config.ini");
    // The three target lines lack a bar, a label and a host in turn. x = 5 must survive, since the
    // fallback replaces the target list and not the other settings.
    WriteBytes(path, "x = 5\ntarget = nobar\ntarget = |h\ntarget = l|\n");
    const Settings s = LoadSettings(path);
    EXPECT_EQ(s.x, 5);
    ASSERT_EQ(s.targets.size(), 2u);
    EXPECT_EQ(s.targets[0].label, u"CF");
    EXPECT_EQ(s.targets[1].label, u"DNS");
}

TEST(ConfigFile, ByteOrderMarkAndCrlfReadLikePlainLf) {
    const std::string crlf = ReadBytes(Fixture("bom_crlf.ini"));
    ASSERT_FALSE(crlf.empty());
    std::string lf;
    // Starts at 3 to skip the three bytes of the UTF-8 byte-order mark. Dropping each CR leaves
    // plain LF line ends.
    for (size_t i = 3; i < crlf.size(); ++i)
        if (crlf[i] != '\r') lf += crlf[i];

    std::string cr;
    // The same from the other side: dropping each LF leaves lone CR line ends. One fixture thus
    // gives three variants of the same settings, and the two derived ones have no byte-order mark.
    for (size_t i = 3; i < crlf.size(); ++i)
        if (crlf[i] != '\n') cr += crlf[i];

    for (const std::string& text : {crlf, lf, cr}) {
        // PrintToString escapes the line ends and the mark's bytes, so a failure message shows
        // which variant was being read.
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 12)));
        const Settings s = Parse(text);
        EXPECT_EQ(s.x, 300);
        EXPECT_EQ(s.y, -20);
        EXPECT_EQ(s.interval_ms, 500);
        EXPECT_TRUE(s.enable_log);
        EXPECT_EQ(s.log_dir, "D:\\data\\ping logs");
        ASSERT_EQ(s.targets.size(), 2u);
        EXPECT_EQ(s.targets[0].label, u"电信");
        EXPECT_EQ(s.targets[0].host, "127.0.0.1");
        EXPECT_EQ(s.targets[0].warn_ms, 50);
        EXPECT_EQ(s.targets[1].label, u"A");
        EXPECT_EQ(s.targets[1].warn_ms, 120);
    }
    // A byte-order mark is removed from any line, not only the first.
    EXPECT_EQ(Parse("y = 1\n\xEF\xBB\xBFx = 7").x, 7);
}

// Files as other editors save them: lone CR line ends, and UTF-16 with either
// byte-order mark ("Unicode" in Windows editors). Reading never writes them.
TEST(ConfigFile, EditorsLineEndsAndEncodingsReadTheSame) {
    for (const char* name : {"cr_only.ini", "utf16le_bom.ini", "utf16be_bom.ini"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.File("config.ini");
        const std::string bytes = ReadBytes(Fixture(name));
        WriteBytes(path, bytes);
        const Settings s = LoadSettings(path);
        // Loading must not save the file back as UTF-8 or with other line ends; the bytes stay as
        // the editor left them.
        EXPECT_EQ(ReadBytes(path), bytes);
        // The numbers and the log switch all differ from the defaults (80, 80, 1000, 800 and on),
        // so a file that was not decoded cannot pass by falling back to them.
        EXPECT_EQ(s.x, 640);
        EXPECT_EQ(s.y, 360);
        EXPECT_EQ(s.interval_ms, 2000);
        EXPECT_EQ(s.timeout_ms, 500);
        EXPECT_FALSE(s.enable_log);
        ASSERT_EQ(s.targets.size(), 3u);
        EXPECT_EQ(s.targets[0].label, u"电信");
        EXPECT_EQ(s.targets[0].warn_ms, 80);
        EXPECT_EQ(s.targets[1].host, "127.0.0.2");
        EXPECT_EQ(s.targets[2].label, u"Silent");
        EXPECT_EQ(s.targets[2].warn_ms, 150);
    }
}

// Trims space, tab, CR and LF and nothing else. Vertical tab and form feed stay, which the
// standard isspace would also count as space, and so do the no-break space and the wide CJK space,
// whose UTF-8 bytes must not be cut.
TEST(ConfigFile, Trim) {
    EXPECT_EQ(Trim(" \t\r\n a b \t\r\n"), "a b");
    EXPECT_EQ(Trim(" \t\r\n"), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("\va\f"), "\va\f");
    EXPECT_EQ(Trim("\xC2\xA0x\xE3\x80\x80"), "\xC2\xA0x\xE3\x80\x80");
}

// A separator is added unless the base is empty or already ends in a slash of either kind, on each
// platform. A second part that starts with a drive letter and colon replaces the base, and "d:"
// alone is enough. A leading backslash does not count as absolute, so that part is still appended.
TEST(ConfigFile, JoinPath) {
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(JoinPath("C:\\app", "logs"), "C:\\app" + sep + "logs");
    EXPECT_EQ(JoinPath("C:\\app\\", "logs"), "C:\\app\\logs");
    EXPECT_EQ(JoinPath("/app/", "logs"), "/app/logs");
    EXPECT_EQ(JoinPath("C:\\app", "D:\\data"), "D:\\data");
    EXPECT_EQ(JoinPath("C:\\app", "d:"), "d:");
    EXPECT_EQ(JoinPath("", "logs"), "logs");
    EXPECT_EQ(JoinPath("base", "\\logs"), "base" + sep + "\\logs");
    EXPECT_EQ(JoinPath("base", "x"), "base" + sep + "x");
}

// The name is cut at its last slash of either kind, and a name without one gives "." for the
// current folder. These are plain text operations, so the Windows paths can be checked on any
// platform.
TEST(ConfigFile, ExeDirFromFileName) {
    EXPECT_EQ(ExeDirFromFileName("C:\\Tools\\morvane.exe"), "C:\\Tools");
    EXPECT_EQ(ExeDirFromFileName("C:/Tools/morvane.exe"), "C:/Tools");
    EXPECT_EQ(ExeDirFromFileName("morvane.exe"), ".");
    EXPECT_EQ(ExeDirFromFileName(""), ".");
    const std::string dir = GetExeDir();
    // "." is the answer for a name without a folder, so getting it here would mean that the real
    // path of the running program was not found.
    EXPECT_NE(dir, ".");
    EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
}

}  // namespace
}  // namespace morvane
