// The result log against the real Windows file system: a label in Chinese
// names its folder with those characters inside a log directory named in any
// script, other programs can open a file the log is writing and append to it,
// a log_dir saved in the ANSI code page still names its folder, paths past
// MAX_PATH work, and labels that differ only in letter case share one file in
// time order.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "log/log_names.h"
#include "log/result_log.h"
#include "monitor/apply_settings.h"
#include "platform/handle_win.h"
#include "platform/utf.h"
#include "test_support.h"
#include "win_names.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "timestamp,label,host,rtt_ms,status\n";
const std::string kDay = "2024-05-01";


// `path` in its extended-length form, for checks on paths past MAX_PATH.
std::wstring Long(const fs::path& path) { return L"\\\\?\\" + path.wstring(); }

// Reads the whole file the way a viewer would while the log holds it open.
std::string ReadShared(const std::wstring& path) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_NE(file.handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    if (file.handle == INVALID_HANDLE_VALUE) return bytes;
    while (ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

std::string Row(const std::string& label_utf8, int32_t rtt) {
    return kDay + " 08:00:00.000," + label_utf8 + ",127.0.0.1," + std::to_string(rtt) + ",OK\n";
}

// The stamp and row of second `second` of 08:00.
CycleStamp StampAt(int32_t second) {
    std::string ss = std::to_string(second);
    if (ss.size() < 2) ss.insert(ss.begin(), '0');
    return CycleStamp{kDay, kDay + " 08:00:" + ss + ".000"};
}
std::string RowAt(int32_t second, const std::string& label_utf8) {
    return StampAt(second).timestamp + "," + label_utf8 + ",127.0.0.1," + std::to_string(second) + ",OK\n";
}

// A path as the program keeps it: UTF-8.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// `wide` in the ANSI code page, or empty when some character has no equivalent there.
std::string ToAnsi(const std::wstring& wide) {
    BOOL used_default = FALSE;
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    const UINT acp = GetACP();
    // The "used default" flag is refused for UTF-8, where every character has a form.
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, out.data(), n, nullptr, acp == CP_UTF8 ? nullptr : &used_default);
    return used_default ? std::string() : out;
}

TEST(ResultLogWin, ChineseLabelNamesItsFolderAndOthersCanOpenTheOpenFile) {
    test::TempDir temp;
    // Chinese and a character outside the BMP: neither fits code page 1252,
    // and the second fits no ANSI code page.
    const fs::path logs = temp.path() / fs::path(u8"日志-😀");
    const std::u16string label = u"\u7535\u4FE1";  // "telecom"
    const std::string label_utf8 = "\xE7\x94\xB5\xE4\xBF\xA1";
    const fs::path file = logs / fs::path(std::wstring(label.begin(), label.end())) / (kDay + ".csv");

    ResultLog log;
    log.Configure(true, Utf8(logs));
    std::string rows;
    for (int32_t i = 1; i <= 10; ++i) {
        log.Append(CycleStamp{kDay, kDay + " 08:00:00.000"}, label, "127.0.0.1", i);
        rows += Row(label_utf8, i);
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadShared(file.wstring()), kHeader + rows);  // while the log holds the file

    // Another writer is not locked out either.
    OwnedHandle writer(CreateFileW(file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_NE(writer.handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    log.CloseAll();

    int folders = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        ++folders;
        EXPECT_EQ(entry.path().filename().wstring(), std::wstring(label.begin(), label.end()));
    }
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(test::Names(temp.path().wstring()), std::vector<std::wstring>{logs.filename().wstring()});
}

TEST(ResultLogWin, AnotherProgramsAppendsStayAndAWriterThatDeniesReadingIsNoObstacle) {
    test::TempDir temp;
    const fs::path logs = temp.path() / "logs";
    const fs::path file = logs / "t" / (kDay + ".csv");
    fs::create_directories(file.parent_path());
    std::string expected = kHeader;
    {
        // Held before the log opens, by a program that lets others write but not read.
        OwnedHandle holder(CreateFileW(file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(holder.handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        ResultLog log;
        log.Configure(true, logs.string());
        for (int32_t s = 0; s < 10; ++s) {
            log.Append(StampAt(s), u"t", "127.0.0.1", s);
            expected += RowAt(s, "t");
        }
        // The other program appends between two flushes of the log.
        const std::string other = "other,program,wrote,this,line\n";
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(holder.handle, other.data(), static_cast<DWORD>(other.size()), &put, nullptr));
        expected += other;
        for (int32_t s = 10; s < 20; ++s) {
            log.Append(StampAt(s), u"t", "127.0.0.1", s);
            expected += RowAt(s, "t");
        }
        log.CloseAll();
    }
    EXPECT_EQ(test::ReadBytes(file), expected);
}

TEST(ResultLogWin, PathsPastMaxPathAreLogged) {
    test::TempDir temp;
    // A log directory deep enough that a label which fits its folder still
    // makes the file's path longer than MAX_PATH.
    const fs::path logs = temp.path() / std::string(60, 'd') / "logs";
    const std::string fits(240, 'f');
    const std::string too_long(300, 'x');
    ASSERT_GT(logs.wstring().size() + fits.size() + 16, static_cast<size_t>(MAX_PATH));

    ResultLog log;
    log.Configure(true, logs.string());
    for (const std::string* label : {&fits, &too_long}) {
        log.Append(StampAt(1), std::u16string(label->begin(), label->end()), "127.0.0.1", 1);
    }
    log.CloseAll();

    const std::string shortened = FolderNameForLabel(too_long, true);
    ASSERT_EQ(shortened.size(), 255u);
    std::vector<std::wstring> names = test::Names(Long(logs));
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::wstring>{std::wstring(fits.begin(), fits.end()),
                                                 std::wstring(shortened.begin(), shortened.end())}));
    for (const std::string* label : {&fits, &too_long}) {
        const std::string folder = label == &fits ? fits : shortened;
        const fs::path file = logs / folder / (kDay + ".csv");
        SCOPED_TRACE(folder);
        EXPECT_EQ(ReadShared(Long(file)), kHeader + RowAt(1, *label));  // the full label in its column
    }
}

TEST(ResultLogWin, LabelsThatDifferInCaseShareOneFileInTimeOrder) {
    struct Case {
        std::u16string first;
        std::u16string second;
        std::string first_utf8;
        std::string second_utf8;
    };
    const Case cases[] = {
        {u"Home", u"home", "Home", "home"},
        {u"\u00C4rger", u"\u00E4RGER", "\xC3\x84rger", "\xC3\xA4RGER"},  // A/a with umlaut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_utf8);
        test::TempDir temp;
        const fs::path logs = temp.path() / "logs";
        ResultLog log;
        log.Configure(true, logs.string());
        std::string expected = kHeader;
        for (int32_t s = 0; s < 24; s += 2) {
            log.Append(StampAt(s), c.first, "127.0.0.1", s);
            log.Append(StampAt(s + 1), c.second, "127.0.0.1", s + 1);
            expected += RowAt(s, c.first_utf8) + RowAt(s + 1, c.second_utf8);
        }
        log.CloseAll();
        const std::wstring folder(c.first.begin(), c.first.end());
        EXPECT_EQ(test::Names(logs.wstring()), std::vector<std::wstring>{folder});
        EXPECT_EQ(ReadShared((logs / folder / (kDay + ".csv")).wstring()), expected);
    }
}

// A config.ini saved by an ANSI editor holds log_dir in the ANSI code page:
// the folder it names is the one those bytes always named.
TEST(ResultLogWin, LogDirInTheAnsiCodePageNamesItsFolder) {
    test::TempDir temp;
    const std::wstring folder = L"journ\u00E9es";
    const std::string ansi = ToAnsi(folder);
    if (ansi.empty()) GTEST_SKIP() << "code page " << GetACP() << " has no e acute";
    if (IsValidUtf8(ansi)) GTEST_SKIP() << "code page " << GetACP() << " writes UTF-8";

    AppState app;
    ResultLog log;
    app.exe_dir = Utf8(temp.path());
    app.settings.enable_log = true;
    app.settings.log_dir = ansi;
    app.settings.targets = {Target{u"t", "127.0.0.1"}};
    ApplySettings(app, log);
    log.Append(CycleStamp{kDay, kDay + " 08:00:00.000"}, u"t", "127.0.0.1", 3);
    log.CloseAll();
    EXPECT_EQ(test::Names(temp.path().wstring()), std::vector<std::wstring>{folder});
    EXPECT_EQ(ReadShared((temp.path() / folder / "t" / (kDay + ".csv")).wstring()), kHeader + Row("t", 3));
}

}  // namespace
}  // namespace morvane
