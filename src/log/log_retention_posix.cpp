// POSIX side of log_keep_days, used by the native build and its tests. Every
// look is lstat-like (fstatat without following links) and every step down is
// openat with O_NOFOLLOW, so nothing is ever reached through a link; names are
// deleted relative to their folder's descriptor. A day file is read (through
// a link, to what it leads to) before it goes: only the log's own go.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "log/log_retention.h"

namespace morvane {

namespace {

struct OwnedFd {
    int fd;
    explicit OwnedFd(int f) : fd(f) {}
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
};

struct OwnedDir {
    DIR* dir;
    explicit OwnedDir(DIR* d) : dir(d) {}
    ~OwnedDir() {
        if (dir != nullptr) ::closedir(dir);
    }
    OwnedDir(const OwnedDir&) = delete;
    OwnedDir& operator=(const OwnedDir&) = delete;
};

EntryKind KindOf(int folder_fd, const char* name) {
    struct stat info {};
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
    if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
    if (S_ISDIR(info.st_mode)) return EntryKind::kFolder;
    if (S_ISREG(info.st_mode)) return EntryKind::kFile;
    return EntryKind::kOther;
}

int OpenFolderAt(int parent_fd, const char* name) {
    return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The entries of the folder open as `fd` (the descriptor is the caller's);
// with `deeper`, real folders are listed one level down as well.
std::vector<ListedEntry> ListOpenFolder(int fd, bool deeper) {
    std::vector<ListedEntry> entries;
    // fdopendir takes the descriptor it is given: hand it a copy.
    const int copy = ::dup(fd);
    if (copy < 0) return entries;
    OwnedDir dir(::fdopendir(copy));
    if (dir.dir == nullptr) {
        ::close(copy);
        return entries;
    }
    while (const dirent* found = ::readdir(dir.dir)) {
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        ListedEntry entry{name, KindOf(fd, found->d_name), {}};
        if (deeper && entry.kind == EntryKind::kFolder) {
            const OwnedFd inner(OpenFolderAt(fd, found->d_name));
            if (inner.fd >= 0) {
                entry.inside = ListOpenFolder(inner.fd, false);
            } else {
                entry.kind = EntryKind::kOther;  // a folder that cannot be listed is left alone
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The first bytes of the regular file `name` in the folder `fd` (a link
// followed); nothing when it is no regular file or cannot be read.
std::optional<std::string> HeadOf(int fd, const char* name) {
    // O_NONBLOCK: a link to a pipe must not hold the monitor thread.
    const OwnedFd file(::openat(fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string head(kDayFileHeadBytes, '\0');
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(file.fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    return head;
}

// Deletes `name` in the folder `fd` when it is still a file or a link, and,
// for a day file, when it holds the log's own rows.
void DeleteName(int fd, const std::string& name, bool day_file) {
    const EntryKind kind = KindOf(fd, name.c_str());
    if (kind != EntryKind::kFile && kind != EntryKind::kLink) return;
    if (day_file) {
        const std::optional<std::string> head = HeadOf(fd, name.c_str());
        if (!head || !IsOwnDayFileHead(*head)) return;
    }
    ::unlinkat(fd, name.c_str(), 0);
}

}  // namespace

std::vector<ListedEntry> ListLogFolder(const std::string& directory) {
    // The log folder itself is the one the settings name, and may be a link.
    const OwnedFd root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return {};
    return ListOpenFolder(root.fd, true);
}

size_t ApplyRetentionPlan(const std::string& directory, const RetentionPlan& plan) {
    const OwnedFd root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return 0;
    for (const std::string& page : plan.pages) DeleteName(root.fd, page, false);
    for (const FolderCleanup& cleanup : plan.folders) {
        {
            const OwnedFd folder(OpenFolderAt(root.fd, cleanup.folder.c_str()));
            if (folder.fd < 0) continue;  // gone, or a link by now
            for (const std::string& file : cleanup.day_files) DeleteName(folder.fd, file, true);
        }
        // rmdir removes only an empty folder, and never a link to one.
        if (cleanup.remove_if_empty) ::unlinkat(root.fd, cleanup.folder.c_str(), AT_REMOVEDIR);
    }
    return 0;  // descriptors need no names: nothing is ever left unchecked here
}

}  // namespace morvane
