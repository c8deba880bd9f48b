// Checks that only make sense against the real Windows API: the portable text
// conversion against MultiByteToWideChar/WideCharToMultiByte, paths in any
// script and past MAX_PATH, a log_dir in the ANSI code page, and config.ini
// held open by another program, or carrying attributes and streams.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/window_position.h"
#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/utf.h"
#include "platform/win_path.h"
#include "symbolic_link_win.h"
#include "test_support.h"
#include "win_names.h"
#include "utf_cases.h"

namespace morvane {
namespace {

using test::RunningUnderWine;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "labels are passed to Windows as wchar_t");

std::u16string WindowsUtf8ToUtf16(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

std::string WindowsUtf16ToUtf8(const std::u16string& utf16) {
    if (utf16.empty()) return {};
    const auto* w = reinterpret_cast<const wchar_t*>(utf16.data());
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

TEST(PlatformWin, Utf8TableAgreesWithMultiByteToWideChar) {
    const bool wine = RunningUnderWine();
    for (const test::Utf8Case& c : test::kUtf8Cases) {
        SCOPED_TRACE(c.name);
        const std::u16string system = WindowsUtf8ToUtf16(c.utf8);
        if (wine && c.wine8 != nullptr) {
            // Wine 8 splits these few ill-formed sequences differently from
            // Windows; it must at least be the difference we know of.
            EXPECT_EQ(system, c.wine8);
            continue;
        }
        EXPECT_EQ(system, c.utf16);
    }
}

TEST(PlatformWin, Utf16ConversionAgreesWithWideCharToMultiByte) {
    const std::u16string cases[] = {
        u"CF", u"\u7535\u4FE1", u"\U0001F600", std::u16string{char16_t(0xD83D), u'x'},
        std::u16string{char16_t(0xDE00)}, std::u16string{u'a', char16_t(0xD83D)},
    };
    for (const std::u16string& c : cases) EXPECT_EQ(Utf16ToUtf8(c), WindowsUtf16ToUtf8(c));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(PlatformWin, PathsAreWidenedAsUtf8Only) {
    struct Case {
        std::string utf8;
        bool ok;
        std::wstring wide;
    };
    const Case cases[] = {
        {"C:\\logs", true, L"C:\\logs"},
        {"\xE6\xB5\x8B\xE8\xAF\x95-\xF0\x9F\x98\x80", true, L"\u6D4B\u8BD5-\U0001F600"},
        {"journ\xE9" "es", false, L""},  // code page bytes would name some other folder
        {std::string("a\0b", 3), false, L""},
        {"", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::wstring wide;
        EXPECT_EQ(WidenPath(c.utf8, wide), c.ok);
        if (c.ok) {
            EXPECT_EQ(wide, c.wide);
        }
    }
}

// A log_dir that is no UTF-8 is read in the ANSI code page, as it always was.
TEST(PlatformWin, PathBytesInTheAnsiCodePageBecomeUtf8) {
    struct Case {
        UINT code_page;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {1252, "journ\xE9" "es", "journ\xC3\xA9" "es"},
        {936, "\xB2\xE2\xCA\xD4", "\xE6\xB5\x8B\xE8\xAF\x95"},  // two Chinese characters
    };
    bool any = false;
    for (const Case& c : cases) {
        if (c.code_page != GetACP()) continue;
        any = true;
        EXPECT_EQ(PathBytesToUtf8(c.bytes), c.utf8);
        EXPECT_EQ(PathBytesToUtf8(c.utf8), c.utf8);  // already UTF-8: unchanged
    }
    if (!any) GTEST_SKIP() << "no case for code page " << GetACP();
}

// config.ini in a folder named in several scripts, and in one deeper than
// MAX_PATH: read, and the position saved, at exactly that name.
TEST(PlatformWin, ConfigInAnyFolderIsReadAndSaved) {
    test::TempDir dir;
    const std::filesystem::path folders[] = {
        dir.path() / std::filesystem::path(u8"\u6D4B\u8BD5-\U0001F600"),
        dir.path() / std::string(120, 'a') / std::string(120, 'b') / std::string(40, 'c'),
    };
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path file = folder / "config.ini";
        SCOPED_TRACE(Utf8(file));
        // The test's own set-up goes through the extended-length form.
        const std::filesystem::path reach = L"\\\\?\\" + file.wstring();
        std::filesystem::create_directories(reach.parent_path());
        test::WriteBytes(reach, "x = 1\ny = 2\ntarget = A|127.0.0.1\n");

        const FileRead read = ReadWholeFile(Utf8(file));
        EXPECT_EQ(read.status, ReadStatus::kOk);
        EXPECT_EQ(LoadSettings(Utf8(file)).x, 1);
        SaveWindowPosition(Utf8(file), 300, 200);
        EXPECT_EQ(test::ReadBytes(reach), "x = 300\ny = 200\ntarget = A|127.0.0.1\n");
        EXPECT_EQ(test::Names(reach.parent_path().wstring()), std::vector<std::wstring>{L"config.ini"});
    }
}

TEST(PlatformWin, LockedConfigIsLeftAloneAndGivesFallback) {
    test::TempDir dir;
    const std::string path = dir.File("config.ini");
    const std::string text = "x = 1\ny = 2\ntarget = A|127.0.0.1\n";
    test::WriteBytes(path, text);
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const Settings s = LoadSettings(path);
    SaveWindowPosition(path, 300, 200);
    CloseHandle(lock);

    ASSERT_EQ(s.targets.size(), 2u);
    EXPECT_EQ(s.targets[0].label, u"CF");
    EXPECT_EQ(s.x, 80);
    EXPECT_EQ(test::ReadBytes(path), text);
}

TEST(PlatformWin, ConfigReadByAnotherProgramIsReadAndLaterRewritten) {
    test::TempDir dir;
    const std::string path = dir.File("config.ini");
    test::WriteBytes(path, "x = 1\ny = 2\n");
    // Another program reading the file with the usual sharing does not keep
    // the monitor from reading it, and once it is done the file can be replaced.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(LoadSettings(path).x, 1);
    CloseHandle(reader);
    SaveWindowPosition(path, 3, 4);
    EXPECT_EQ(test::ReadBytes(path), "x = 3\ny = 4\n");
}

// The save replaces the file in one step yet keeps what Explorer shows of it:
// its attributes and, where the file system has them, its other streams.
TEST(PlatformWin, SaveKeepsAttributesAndStreams) {
    test::TempDir dir;
    const std::string path = dir.File("config.ini");
    test::WriteBytes(path, "x = 1\ny = 2\n");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const std::string stream = path + ":notes";
    HANDLE extra = CreateFileA(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    const bool streams = extra != INVALID_HANDLE_VALUE;
    if (streams) {
        DWORD put = 0;
        WriteFile(extra, "kept", 4, &put, nullptr);
        CloseHandle(extra);
    }
    SaveWindowPosition(path, 300, 200);
    EXPECT_EQ(test::ReadBytes(path), "x = 300\ny = 200\n");
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    if (streams) {
        EXPECT_EQ(test::ReadBytes(stream), "kept");
    }
}

// Another program holding the file open for reading and writing, without
// letting it be deleted or renamed: the file cannot be replaced, so it is
// rewritten where it is.
TEST(PlatformWin, FileHeldWithoutDeleteSharingIsRewrittenInPlace) {
    test::TempDir dir;
    const std::string path = dir.File("config.ini");
    test::WriteBytes(path, "x = 1\ny = 2\ntarget = A|127.0.0.1\n");
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    SaveWindowPosition(path, 300, 200);
    CloseHandle(other);
    EXPECT_EQ(test::ReadBytes(path), "x = 300\ny = 200\ntarget = A|127.0.0.1\n");
    // Nothing left beside it: no temporary file, no backup.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string(), "config.ini");
    }
}

}  // namespace
}  // namespace morvane
