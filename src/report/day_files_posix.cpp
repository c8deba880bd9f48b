// POSIX side of the day report's file access, for the native build and its tests.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/file_io.h"
#include "report/day_files.h"

namespace morvane {

namespace {

constexpr size_t kChunkBytes = 256 * 1024;

// An empty base gets no separator, so the result stays relative. An empty part leaves one trailing
// separator, which the next call does not double: with "/" as separator, "logs" and "" give
// "logs/", and adding "a.csv" gives "logs/a.csv".
std::string Join(std::string base, const std::string& part) {
    if (!base.empty() && base.back() != kPathSeparator) base.push_back(kPathSeparator);
    return base + part;
}

// unique_ptr skips its deleter for null, so a failed opendir never reaches closedir.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::vector<std::string> FoldersWithFile(const std::string& directory, const std::string& file_name) {
    std::vector<std::string> folders;
    // An embedded NUL would cut c_str() short and list some other directory.
    if (directory.empty() || directory.find('\0') != std::string::npos) return folders;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return folders;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        // stat follows links, so linked folders and files count. A plain file in place of a folder
        // fails here too, as no path leads through it.
        if (::stat(Join(Join(directory, name), file_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            folders.push_back(name);
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::vector<std::string> FilesNamed(const std::string& directory, const std::string& prefix,
                                    const std::string& suffix) {
    std::vector<std::string> files;
    if (directory.empty() || directory.find('\0') != std::string::npos) return files;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The length test comes first: it keeps the suffix offset from wrapping below zero and
        // stops prefix and suffix from sharing characters. With "ab" and "bc", the name "abc" is
        // rejected, as 3 is less than 4.
        if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat info {};
        // lstat does not follow links, so a symbolic link is left out even when it points to a
        // regular file.
        if (::lstat(Join(directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool StreamDayFile(const LogPath& path, const std::function<void(std::string_view)>& chunk) {
    const std::string full = Join(Join(path.directory, path.folder), path.file_name);
    if (full.find('\0') != std::string::npos) return false;
    int fd;
    do {
        fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
    for (;;) {
        // A short read is handed on as it is; only 0 means the end of the file.
        const ssize_t got = ::read(fd, buffer.get(), kChunkBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        // The view points into the buffer that the next read overwrites, so the callback must use
        // or copy the bytes before it returns.
        chunk(std::string_view(buffer.get(), static_cast<size_t>(got)));
    }
}

bool StatLogFile(const LogPath& path, FileStamp& stamp) {
    std::string full = path.directory;
    if (!path.folder.empty()) full = Join(full, path.folder);
    full = Join(full, path.file_name);
    if (full.find('\0') != std::string::npos) return false;
    struct stat info {};
    // On failure the caller's stamp is left untouched.
    if (::stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    stamp.size = static_cast<uint64_t>(info.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2,000,000,005.
    stamp.write_time = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return true;
}

void LowerThreadPriority() {}

bool OpenInBrowser(const std::string&) { return false; }

}  // namespace morvane
