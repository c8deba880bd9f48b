// POSIX side of log_keep_days, used by the native build and its tests. Every
// look is lstat-like (fstatat without following links) and every step down is
// openat with O_NOFOLLOW, so nothing is ever reached through a link; names are
// deleted relative to their folder's descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Deletes `name` in the folder `fd` when it is still a file or a link.
void DeleteName(int fd, const std::string& name) {
    const EntryKind kind = KindOf(fd, name.c_str());
    if (kind == EntryKind::kFile || kind == EntryKind::kLink) ::unlinkat(fd, name.c_str(), 0);
}

}  // namespace

std::vector<ListedEntry> ListLogFolder(const std::string& directory) {
    // The log folder itself is the one the settings name, and may be a link.
    const OwnedFd root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return {};
    return ListOpenFolder(root.fd, true);
}

void ApplyRetentionPlan(const std::string& directory, const RetentionPlan& plan) {
    const OwnedFd root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return;
    for (const std::string& page : plan.pages) DeleteName(root.fd, page);
    for (const FolderCleanup& cleanup : plan.folders) {
        {
            const OwnedFd folder(OpenFolderAt(root.fd, cleanup.folder.c_str()));
            if (folder.fd < 0) continue;  // gone, or a link by now
            for (const std::string& file : cleanup.day_files) DeleteName(folder.fd, file);
        }
        // rmdir removes only an empty folder, and never a link to one.
        if (cleanup.remove_if_empty) ::unlinkat(root.fd, cleanup.folder.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace morvane
