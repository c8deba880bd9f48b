// A config.ini that exists and may be written but not read: the case where a
// careless program would replace a file it never saw. Root reads everything,
// so as root the code under test runs in a child process as `nobody`, who then
// owns the file and its folder; otherwise it runs here, on a file of mode 0200.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace morvane::test {

inline constexpr uid_t kNobody = 65534;

// Writes `bytes` to `path` with write permission only, runs `body` as a user
// who cannot read it, then makes it readable again. False when `body` did.
inline bool WithWriteOnlyFile(const std::string& path, const std::string& bytes, const std::function<bool()>& body) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) return false;
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    bool ok = ::chmod(path.c_str(), 0200) == 0;
    if (::geteuid() != 0) {
        ok = ok && body();
    } else if (ok) {
        ok = ::chown(path.c_str(), kNobody, kNobody) == 0 && ::chown(folder.c_str(), kNobody, kNobody) == 0;
        const pid_t child = ok ? ::fork() : -1;
        if (child == 0) ::_exit(::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && body() ? 0 : 1);
        int status = 0;
        ok = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::chmod(path.c_str(), 0600);
    return ok;
}

}  // namespace morvane::test
