// The result log against the real Windows file system: a label in Chinese
// names its folder with those characters, other programs can open a file the
// log is writing, and a log directory given in the ANSI code page is found.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "log/result_log.h"
#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "timestamp,label,host,rtt_ms,status\n";
const std::string kDay = "2024-05-01";

struct OwnedHandle {
    HANDLE handle;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// Reads the whole file the way a viewer would while the log holds it open.
std::string ReadShared(const fs::path& path) {
    OwnedHandle file(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
    const fs::path logs = temp.path() / "logs";
    const std::u16string label = u"\u7535\u4FE1";  // "telecom"
    const std::string label_utf8 = "\xE7\x94\xB5\xE4\xBF\xA1";
    const fs::path file = logs / fs::path(std::wstring(label.begin(), label.end())) / (kDay + ".csv");

    const std::string narrow_logs = ToAnsi(logs.wstring());
    ASSERT_FALSE(narrow_logs.empty());

    ResultLog log;
    log.Configure(true, narrow_logs);
    std::string rows;
    for (int32_t i = 1; i <= 10; ++i) {
        log.Append(CycleStamp{kDay, kDay + " 08:00:00.000"}, label, "127.0.0.1", i);
        rows += Row(label_utf8, i);
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadShared(file), kHeader + rows);  // while the log holds the file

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
}

TEST(ResultLogWin, DirectoryInTheAnsiCodePage) {
    test::TempDir temp;
    const std::wstring wide_logs = (temp.path() / L"journ\u00E9es").wstring();
    const std::string narrow_logs = ToAnsi(wide_logs);
    if (narrow_logs.empty()) GTEST_SKIP() << "code page " << GetACP() << " has no e acute";

    ResultLog log;
    log.Configure(true, narrow_logs);
    log.Append(CycleStamp{kDay, kDay + " 08:00:00.000"}, u"t", "127.0.0.1", 3);
    log.CloseAll();
    EXPECT_EQ(ReadShared(fs::path(wide_logs) / "t" / (kDay + ".csv")), kHeader + Row("t", 3));
}

}  // namespace
}  // namespace morvane
