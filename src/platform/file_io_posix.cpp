// POSIX side of the file seam, used by the native build and its tests.
#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

struct OwnedFd {
    int fd;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { Close(); }
    bool Valid() const { return fd >= 0; }
    bool Close() {
        if (fd < 0) return true;
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
};

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside `target` that nobody else can have prepared: a fresh
// name, created exclusively, never through a link. -1 with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolder(const std::string& folder) {
    OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) ::fsync(dir.fd);
}

// Writes the file's own blocks: no new name needed, but not in one step.
bool RewriteInPlace(const std::string& target, std::string_view bytes) {
    OwnedFd file(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) return false;
    bool ok = WriteAll(file.fd, bytes);
    if (ok && ::ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0) ok = false;
    if (ok && ::fsync(file.fd) != 0) ok = false;
    return file.Close() && ok;
}

enum class Replace { kDone, kFailed, kNoNewFile };

// Temporary file, then rename over `target`. `existing` is the target's status
// when it exists: its mode and owner are carried over.
Replace ReplaceThroughTemporary(const std::string& target, std::string_view bytes, const struct stat* existing) {
    std::string temp;
    OwnedFd file(CreateTemporaryBeside(target, temp));
    if (!file.Valid()) {
        // Only a folder that refuses new files calls for the in-place rewrite; a
        // full disk must not get a half-written config.ini instead.
        return errno == EACCES || errno == EPERM ? Replace::kNoNewFile : Replace::kFailed;
    }
    bool ok = WriteAll(file.fd, bytes);
    Replace failure = Replace::kFailed;
    if (existing != nullptr) {
        if (ok && ::fchmod(file.fd, existing->st_mode & 07777) != 0) ok = false;
        // Only the owner's uid and gid as they were; a user who may not give
        // the file away gets the in-place rewrite instead.
        if (ok && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
            ::fchown(file.fd, existing->st_uid, existing->st_gid) != 0) {
            ok = false;
            failure = Replace::kNoNewFile;
        }
    } else if (ok) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(file.fd, 0666 & ~mask) != 0) ok = false;
    }
    if (ok && ::fsync(file.fd) != 0) ok = false;
    if (!file.Close()) ok = false;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return failure;
    }
    SyncFolder(FolderOf(target));
    return Replace::kDone;
}

}  // namespace

FileRead ReadWholeFile(const std::string& path) {
    FileRead result;
    OwnedFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) {
        result.status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::kMissing : ReadStatus::kUnreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        result.status = ReadStatus::kUnreadable;
        return result;
    }
    const bool whole = ReadUntilEnd(
        [&](char* buffer, size_t size) -> ssize_t {
            for (;;) {
                const ssize_t got = ::read(file.fd, buffer, size);
                if (got >= 0 || errno != EINTR) return got;
            }
        },
        result.bytes);
    if (!whole) {
        result.bytes.clear();
        result.status = ReadStatus::kUnreadable;
        return result;
    }
    result.status = ReadStatus::kOk;
    return result;
}

bool SaveFileContents(const std::string& path, std::string_view bytes) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) return false;
        return ReplaceThroughTemporary(path, bytes, nullptr) == Replace::kDone;
    }
    std::string target = path;
    if (S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return false;  // a dangling link is left alone
        target = resolved;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // No write bit at all is the user's "read-only", even for a user (root)
    // whom the permissions would not stop.
    if ((info.st_mode & 0222) == 0) return false;
    {
        OwnedFd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!probe.Valid()) return false;
    }
    switch (ReplaceThroughTemporary(target, bytes, &info)) {
        case Replace::kDone: return true;
        case Replace::kFailed: return false;
        case Replace::kNoNewFile: return RewriteInPlace(target, bytes);
    }
    return false;
}

std::string GetExeFileName() {
    char buffer[PATH_MAX];
    const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (got <= 0 || static_cast<size_t>(got) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(got));
}

}  // namespace morvane
