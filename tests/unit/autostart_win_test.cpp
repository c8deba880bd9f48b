// "Start with Windows" against the real registry: the Run entry written,
// recognised, pointed at this copy and removed, with the Run key's other values
// and any entry that existed before the test left as they were.
#include "platform/autostart_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/file_io.h"

namespace morvane {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"Morvane";
constexpr wchar_t kNeighbour[] = L"MorvaneTestNeighbour";
// A scratch key for the failure case; volatile, so it never outlives the session.
constexpr wchar_t kScratchKey[] = L"Software\\MorvaneAutostartTest";

// A registry key, closed whatever fails.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct RunValue {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    // The data as text, without the closing NUL.
    std::wstring Text() const {
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        return text.substr(0, text.find(L'\0'));
    }
};

// A Run value exactly as stored: type and bytes, no expansion.
RunValue ReadRun(const wchar_t* name) {
    RunValue value;
    DWORD size = 0;
    value.status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size);
    if (value.status != ERROR_SUCCESS) return value;
    value.bytes.resize(size);
    value.status =
        RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.bytes.data(), &size);
    value.bytes.resize(size);
    return value;
}

LONG WriteRun(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name, type, data, size);
}

LONG WriteRunText(const wchar_t* name, const std::wstring& text) {
    return WriteRun(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void DeleteRun(const wchar_t* name) { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name); }

// This test executable's path straight from the system, as the entry should hold it.
std::wstring OwnPathWide() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Whatever "Morvane" entry the user had is put back after each test.
class AutostartWin : public testing::Test {
protected:
    void SetUp() override {
        saved_ = ReadRun(kValueName);
        ASSERT_TRUE(saved_.status == ERROR_SUCCESS || saved_.status == ERROR_FILE_NOT_FOUND) << saved_.status;
        DeleteRun(kValueName);
        exe_ = GetExeFileName();
        ASSERT_FALSE(exe_.empty());
    }
    void TearDown() override {
        if (saved_.status == ERROR_SUCCESS) {
            EXPECT_EQ(WriteRun(kValueName, saved_.type, saved_.bytes.data(), static_cast<DWORD>(saved_.bytes.size())),
                      ERROR_SUCCESS);
        } else {
            DeleteRun(kValueName);
        }
    }
    RunValue saved_;
    std::string exe_;
};

TEST_F(AutostartWin, OnWritesThisExecutableQuotedAndOffRemovesOnlyThatValue) {
    const std::wstring neighbour = L"\"C:\\Other\\tool.exe\" /quiet";
    ASSERT_EQ(WriteRunText(kNeighbour, neighbour), ERROR_SUCCESS);
    EXPECT_FALSE(StartsWithWindows(exe_));

    ASSERT_TRUE(SetStartWithWindows(true, exe_));
    const RunValue on = ReadRun(kValueName);
    ASSERT_EQ(on.status, ERROR_SUCCESS);
    EXPECT_EQ(on.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(on.Text(), L"\"" + OwnPathWide() + L"\"");
    EXPECT_TRUE(StartsWithWindows(exe_));

    ASSERT_TRUE(SetStartWithWindows(false, exe_));
    EXPECT_EQ(ReadRun(kValueName).status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(StartsWithWindows(exe_));
    EXPECT_TRUE(SetStartWithWindows(false, exe_));  // already off

    const RunValue kept = ReadRun(kNeighbour);
    DeleteRun(kNeighbour);
    ASSERT_EQ(kept.status, ERROR_SUCCESS);
    EXPECT_EQ(kept.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(kept.Text(), neighbour);
}

TEST_F(AutostartWin, EntryOfAnotherCopyReadsOffStaysOnOffAndIsRepointedOnOn) {
    const std::wstring other = L"\"C:\\Elsewhere\\morvane.exe\"";
    ASSERT_EQ(WriteRunText(kValueName, other), ERROR_SUCCESS);
    EXPECT_FALSE(StartsWithWindows(exe_));

    EXPECT_TRUE(SetStartWithWindows(false, exe_));  // that copy's entry, not ours to remove
    EXPECT_EQ(ReadRun(kValueName).Text(), other);

    ASSERT_TRUE(SetStartWithWindows(true, exe_));
    EXPECT_EQ(ReadRun(kValueName).Text(), L"\"" + OwnPathWide() + L"\"");
    EXPECT_TRUE(StartsWithWindows(exe_));
}

// An entry that already starts this copy, with arguments or through an
// environment variable, is recognised and kept as the user left it; off removes it.
TEST_F(AutostartWin, EntryThatStartsThisCopyIsKeptOnOnAndRemovedOnOff) {
    const std::wstring path = OwnPathWide();
    const size_t slash = path.rfind(L'\\');
    ASSERT_NE(slash, std::wstring::npos);
    ASSERT_TRUE(SetEnvironmentVariableW(L"MORVANE_TEST_DIR", path.substr(0, slash).c_str()));
    struct Case {
        DWORD type;
        std::wstring command;
    };
    const Case cases[] = {
        {REG_SZ, L"\"" + path + L"\" --minimized"},
        {REG_EXPAND_SZ, L"\"%MORVANE_TEST_DIR%" + path.substr(slash) + L"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        const DWORD size = static_cast<DWORD>((c.command.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(WriteRun(kValueName, c.type, c.command.c_str(), size), ERROR_SUCCESS);
        EXPECT_TRUE(StartsWithWindows(exe_));
        EXPECT_TRUE(SetStartWithWindows(true, exe_));
        const RunValue kept = ReadRun(kValueName);
        EXPECT_EQ(kept.type, c.type);
        EXPECT_EQ(kept.Text(), c.command);
        EXPECT_TRUE(SetStartWithWindows(false, exe_));
        EXPECT_EQ(ReadRun(kValueName).status, ERROR_FILE_NOT_FOUND);
    }
    SetEnvironmentVariableW(L"MORVANE_TEST_DIR", nullptr);
}

TEST_F(AutostartWin, NonAsciiPathRoundTripsExactly) {
    const std::string path = "C:\\\xE6\xB5\x8B\xE8\xAF\x95-\xF0\x9F\x98\x80\\morvane.exe";  // C:\测试-😀\morvane.exe
    const std::wstring expected = L"\"C:\\\x6D4B\x8BD5-\xD83D\xDE00\\morvane.exe\"";
    ASSERT_TRUE(SetStartWithWindows(true, path));
    EXPECT_EQ(ReadRun(kValueName).Text(), expected);
    EXPECT_TRUE(StartsWithWindows(path));
    EXPECT_FALSE(StartsWithWindows(exe_));
    ASSERT_TRUE(SetStartWithWindows(false, path));
    EXPECT_EQ(ReadRun(kValueName).status, ERROR_FILE_NOT_FOUND);
}

TEST_F(AutostartWin, PathsThatNameNoFileChangeNothing) {
    const std::wstring other = L"\"C:\\Elsewhere\\morvane.exe\"";
    ASSERT_EQ(WriteRunText(kValueName, other), ERROR_SUCCESS);
    for (const std::string& bad : {std::string(), std::string("C:\\\xE9t\xE9\\morvane.exe"), std::string("C:\\a\0b", 6)}) {
        EXPECT_FALSE(SetStartWithWindows(true, bad));
        EXPECT_FALSE(SetStartWithWindows(false, bad));
        EXPECT_FALSE(StartsWithWindows(bad));
    }
    EXPECT_EQ(ReadRun(kValueName).Text(), other);
}

// The Run value is the quoted path, and the system starts at most 260
// characters of it: a path of 258 is written, one of 259 or more refused
// with the entry as it was.
TEST_F(AutostartWin, PathTooLongToStartIsRefusedAndNothingWritten) {
    const std::wstring other = L"\"C:\\Elsewhere\\morvane.exe\"";
    auto path_of = [](size_t units) { return "C:\\" + std::string(units - 15, 'a') + "\\morvane.exe"; };
    struct Case {
        size_t units;
        bool written;
    };
    for (const Case c : {Case{258, true}, Case{259, false}, Case{260, false}, Case{400, false}}) {
        SCOPED_TRACE(c.units);
        const std::string path = path_of(c.units);
        ASSERT_EQ(path.size(), c.units);
        ASSERT_EQ(WriteRunText(kValueName, other), ERROR_SUCCESS);
        EXPECT_EQ(SetStartWithWindows(true, path), c.written);
        EXPECT_EQ(StartsWithWindows(path), c.written);
        const std::wstring stored = ReadRun(kValueName).Text();
        if (c.written) {
            EXPECT_EQ(stored.size(), 260u);
            EXPECT_EQ(stored, L"\"" + std::wstring(path.begin(), path.end()) + L"\"");
        } else {
            EXPECT_EQ(stored, other);
        }
    }
}

// An entry that names this copy but is too long to start (arguments, say)
// reads unchecked; on puts the plain quoted path there, off removes it.
TEST_F(AutostartWin, EntryTooLongToStartReadsOffAndIsReplacedOrRemoved) {
    const std::wstring too_long = L"\"" + OwnPathWide() + L"\" " + std::wstring(300, L'x');
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        ASSERT_EQ(WriteRunText(kValueName, too_long), ERROR_SUCCESS);
        EXPECT_FALSE(StartsWithWindows(exe_));
        ASSERT_TRUE(SetStartWithWindows(on, exe_));
        EXPECT_EQ(StartsWithWindows(exe_), on);
        if (on) {
            EXPECT_EQ(ReadRun(kValueName).Text(), L"\"" + OwnPathWide() + L"\"");
        } else {
            EXPECT_EQ(ReadRun(kValueName).status, ERROR_FILE_NOT_FOUND);
        }
    }
}

// HKEY_CURRENT_USER stands for a key this process may only read, so the Run
// key can be neither created nor written.
TEST_F(AutostartWin, KeyThatCannotBeCreatedReportsFalseAndChangesNothing) {
    const std::wstring other = L"\"C:\\Elsewhere\\morvane.exe\"";
    ASSERT_EQ(WriteRunText(kValueName, other), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const OwnedKey scratch(key);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch.get()), ERROR_SUCCESS);
    const bool on = SetStartWithWindows(true, exe_);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    key = nullptr;
    const LONG made_status = RegOpenKeyExW(scratch.get(), L"Software", 0, KEY_READ, &key);
    const OwnedKey made(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);

    EXPECT_FALSE(on);
    EXPECT_EQ(made_status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadRun(kValueName).Text(), other);
}

}  // namespace
}  // namespace morvane
