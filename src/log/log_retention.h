// Keeping the log folder from filling the disk (log_keep_days): which of the
// program's own dated files are old enough to delete. The decision is portable
// and works on a listing; listing and deleting are the platform's side
// (log_retention_posix.cpp, log_retention_win.cpp). Names are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/civil_day.h"

namespace morvane {

// The date part of a name the program writes for one day, or nothing:
//   "YYYY-MM-DD.csv"                in a label folder (in_label_folder);
//   "report-YYYY-MM-DD.html", "report-YYYY-MM-DD.summary" and
//   "route-YYYY-MM-DD-<anything>.html" directly in the log folder.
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
// A folder is removed only when empty by then. Errors leave the file as it is.
void ApplyRetentionPlan(const std::string& directory, const RetentionPlan& plan);

// Lists, plans and applies in one go; does nothing (no listing) when
// keep_days is 0 or the directory is empty.
void CleanLogFolder(const std::string& directory, std::string_view today, int32_t keep_days);

}  // namespace morvane
