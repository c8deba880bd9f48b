// Small helpers shared by the fuzz targets: a scratch folder in memory, whole-file
// writes and reads, and a check that stops the process so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

// Stops at the first broken property; the message names it.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

namespace morvane::fuzz {

// A folder on tmpfs when there is one: the writer forces its file to disk, which
// costs nothing there and would dominate the run time elsewhere. scripts/fuzz.sh
// passes its own folder in MORVANE_FUZZ_SCRATCH and removes it afterwards.
inline char g_made_dir[256];

inline void RemoveMadeDir() { std::filesystem::remove_all(g_made_dir); }

inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        if (const char* given = std::getenv("MORVANE_FUZZ_SCRATCH"); given != nullptr && *given != '\0') {
            return std::string(given);
        }
        const std::string base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        const std::string pattern = base + "/morvane-fuzz-XXXXXX";
        FUZZ_CHECK(pattern.size() < sizeof g_made_dir);
        pattern.copy(g_made_dir, pattern.size());
        if (mkdtemp(g_made_dir) == nullptr) std::abort();
        std::atexit(RemoveMadeDir);
        return std::string(g_made_dir);
    }();
    return dir;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.good());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool SameTargets(const std::vector<Target>& a, const std::vector<Target>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label || a[i].host != b[i].host || a[i].warn_ms != b[i].warn_ms) return false;
    }
    return true;
}

inline bool SameSettings(const Settings& a, const Settings& b) {
    return a.x == b.x && a.y == b.y && a.interval_ms == b.interval_ms && a.timeout_ms == b.timeout_ms &&
           a.enable_log == b.enable_log && a.log_dir == b.log_dir && SameTargets(a.targets, b.targets);
}

}  // namespace morvane::fuzz
