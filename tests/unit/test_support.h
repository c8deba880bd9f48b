// Small helpers shared by the unit tests: a temporary folder that cleans up
// after itself and whole-file read/write in binary mode.
#pragma once

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::test {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("morvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // A narrow path of a file inside the folder, as the program's code takes it.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture files of tests/fixtures, reachable from Wine through its Z: drive.
inline std::filesystem::path Fixture(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(std::string("Z:") + MORVANE_FIXTURES) / name;
#else
    return std::filesystem::path(MORVANE_FIXTURES) / name;
#endif
}

// Switches the C runtime to a locale with a decimal comma, where one is
// installed (the names differ by C runtime); false when there is none. The
// caller sets "C" again when done.
inline bool UseDecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de-DE", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return false;
}

// The text of every data block of a day page that opens with `opening`
// ("<script type=\"application/x-morvane-samples\" class=\"samples\">"), in order.
inline std::vector<std::string> PageDataBlocks(const std::string& html, const std::string& opening) {
    std::vector<std::string> blocks;
    for (size_t at = html.find(opening); at != std::string::npos; at = html.find(opening, at + 1)) {
        const size_t start = at + opening.size();
        blocks.push_back(html.substr(start, html.find("</script>", start) - start));
    }
    return blocks;
}
inline constexpr const char* kSamplesOpening = "<script type=\"application/x-morvane-samples\" class=\"samples\">";
inline constexpr const char* kTimesOpening = "<script type=\"application/x-morvane-times\" id=\"times\">";

}  // namespace morvane::test
