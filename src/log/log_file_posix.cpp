// POSIX side of the log file seam, used by the native build and its tests:
// plain descriptors opened with O_APPEND; nothing is locked, so other
// processes may read or write the files while they are open. Names here are
// compared byte by byte, case included.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/log_file.h"
#include "platform/file_io.h"

namespace morvane {

namespace {

void AppendPart(std::string& path, const std::string& part) {
    if (path.back() != kPathSeparator) path.push_back(kPathSeparator);
    path.append(part);
}

// Joins the parts of `path` up to `parts` (1: directory, 2: folder, 3: file);
// false when the result cannot be a path (an embedded NUL would cut it short).
bool BuildPath(const LogPath& path, int parts, std::string& out) {
    if (path.directory.empty()) return false;
    out = path.directory;
    if (parts >= 2) AppendPart(out, path.folder);
    if (parts >= 3) AppendPart(out, path.file_name);
    return out.find('\0') == std::string::npos;
}

}  // namespace

void CreateLogDirectories(const LogPath& path) {
    std::string full;
    if (!BuildPath(path, path.folder.empty() ? 1 : 2, full)) return;
    // Every prefix that ends before a separator, then the whole path; each
    // mkdir may fail because the level exists, which is what we want anyway.
    for (size_t i = 1; i < full.size(); ++i) {
        if (full[i] == '/' && full[i - 1] != '/') ::mkdir(full.substr(0, i).c_str(), 0755);
    }
    ::mkdir(full.c_str(), 0755);
}

intptr_t OpenLogHandle(const LogPath& path, LogFileEnd& end) {
    std::string full;
    if (!BuildPath(path, 3, full)) return kNoLogHandle;
    // Reading lets the log see how the file ends; a file that may be written
    // but not read is still logged into, without that look.
    bool readable = true;
    int fd;
    do {
        fd = ::open(full.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        do {
            fd = ::open(full.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return kNoLogHandle;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return kNoLogHandle;
    }
    end.size = static_cast<uint64_t>(info.st_size);
    end.last_byte = -1;
    unsigned char last = 0;
    if (readable && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1) end.last_byte = last;
    return fd;
}

bool WriteLogHandle(intptr_t handle, std::string_view bytes, size_t& written) {
    const int fd = static_cast<int>(handle);
    written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += static_cast<size_t>(put);
    }
    return true;
}

void CloseLogHandle(intptr_t handle) { ::close(static_cast<int>(handle)); }

void UpcaseNonAsciiName(std::u16string&) {}

}  // namespace morvane
