// Keeping the log folder from filling the disk (log_keep_days): which of the
// program's own dated files are old enough to delete. The decision is portable
// and works on a listing; listing and deleting are the platform's side
// (log_retention_posix.cpp, log_retention_win.cpp). Names are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/civil_day.h"

namespace morvane {

// The date part of a name the program writes for one day, or nothing:
//   "YYYY-MM-DD.csv"                in a label folder (in_label_folder);
//   "report-YYYY-MM-DD.html", "report-YYYY-MM-DD.summary", "report-YYYY-MM-DD.samples"
//   and "route-YYYY-MM-DD-<anything>.html" directly in the log folder.
// Letter case counts ("2024-01-01.CSV" is not the program's), and the route
// page needs its part after the date ("route-2024-01-01.html" is not one).
std::optional<CivilDay> DayOfOwnFile(std::string_view name, bool in_label_folder);

enum class EntryKind {
    kFile,    // a plain file
    kFolder,  // a real folder, never a link to one
    kLink,    // a symbolic link, junction or other name-surrogate reparse point
    kOther,   // devices, pipes, sockets: never touched
};

struct ListedEntry {
    std::string name;
    EntryKind kind = EntryKind::kOther;
    std::vector<ListedEntry> inside;  // a kFolder's own entries; empty for every other kind
};

struct FolderCleanup {
    std::string folder;                  // a real folder directly in the log folder
    std::vector<std::string> day_files;  // names inside it to delete
    bool remove_if_empty = false;        // every entry it held is deleted: try to remove it too
};

struct RetentionPlan {
    std::vector<std::string> pages;  // names directly in the log folder to delete
    std::vector<FolderCleanup> folders;
};

// How many bytes of a day file tell whether the log wrote it: its header line.
inline constexpr size_t kDayFileHeadBytes = 35;

// Whether a day file whose first bytes (at most kDayFileHeadBytes) are `head`
// is the log's: empty, or beginning with the log's own header line. Another
// program's dated CSV ("date,amount,payee") stays, whatever its name.
bool IsOwnDayFileHead(std::string_view head);

// What to delete so that today and the `keep_days` days before it stay, given
// what the log folder holds. keep_days 0 (or out of range) keeps everything,
// and so does a `today` that is no date. A link is deleted as a name only,
// when its own name matches; a link to a folder is never entered. Dates after
// today (a clock set wrong) are kept.
RetentionPlan PlanLogRetention(std::string_view today, int32_t keep_days, const std::vector<ListedEntry>& log_folder);

// The platform's side. Lists the log folder and, one level down, the real
// folders in it (never through a link); empty when it cannot be listed.
std::vector<ListedEntry> ListLogFolder(const std::string& directory);
// Deletes what the plan names, as names only: a link goes, its target stays.
// A day file goes only when IsOwnDayFileHead says so of what it holds (a
// link: of what it leads to), and a folder only when empty by then. Errors
// leave the file as it is. Returns how many planned names were left because
// the system would not name them, so that a link could not be told from its
// target (the Windows side; never on POSIX).
size_t ApplyRetentionPlan(const std::string& directory, const RetentionPlan& plan);

// Lists, plans and applies in one go; does nothing (no listing) when
// keep_days is 0 or the directory is empty. Returns ApplyRetentionPlan's count.
size_t CleanLogFolder(const std::string& directory, std::string_view today, int32_t keep_days);

// Whether old logs left unchecked (`unchecked` of them) by the clean-up of
// `today` are told to the user now: once a day at most, so that a share that
// never allows the check does not speak at every reload. `told_day` is the
// day last told, and is updated.
bool TellUncheckedLogs(size_t unchecked, std::string_view today, std::string& told_day);

// The Windows side's check that a handle is the entry its folder lists, and
// not a link's target: the handle's name must be the folder's name and the
// entry's. Names come from GetFinalPathNameByHandleW, which cannot normalize
// names on an SMB share (nor past a component the user cannot read).
enum class HandleNaming { kNormalized, kOpened };

struct EntryNaming {
    // The system's name of the folder (followed to its end) and of the
    // entry's own handle under one naming; nothing when it gives none.
    std::function<std::optional<std::u16string>(HandleNaming)> folder;
    std::function<std::optional<std::u16string>(HandleNaming)> entry;
    // Whether two names are one, as the file system compares them.
    std::function<bool(std::u16string_view, std::u16string_view)> same;
};

enum class NameCheck { kSame, kOther, kUnnamed };

// Compares the entry's name with the folder's name joined with `leaf`, both
// normalized; where the system cannot give both so, both as opened. A name
// that differs is never tried again another way: a link's target stays safe.
NameCheck CheckEntryName(const EntryNaming& naming, std::u16string_view leaf);

}  // namespace morvane
