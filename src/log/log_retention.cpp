// The portable decision of log_keep_days: name patterns, civil-day arithmetic
// and the plan. Only the program's own dated names are ever chosen; a
// look-alike name (another case, a suffix, an impossible date) is the user's.
#include "log/log_retention.h"

#include "log/result_log.h"

namespace morvane {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr size_t kDateLength = 10;  // "YYYY-MM-DD"

// The day of `name` when it is exactly prefix, date, suffix.
std::optional<CivilDay> DayBetween(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() != prefix.size() + kDateLength + suffix.size()) return std::nullopt;
    if (!StartsWith(name, prefix) || !EndsWith(name, suffix)) return std::nullopt;
    return ParseCivilDay(name.substr(prefix.size(), kDateLength));
}

}  // namespace

std::optional<CivilDay> DayOfOwnFile(std::string_view name, bool in_label_folder) {
    if (in_label_folder) return DayBetween(name, "", ".csv");
    if (const auto day = DayBetween(name, "report-", ".html")) return day;
    if (const auto day = DayBetween(name, "report-", ".summary")) return day;
    if (const auto day = DayBetween(name, "report-", ".samples")) return day;
    // route-YYYY-MM-DD-<part>.html, the part not empty.
    constexpr std::string_view kRoute = "route-";
    constexpr std::string_view kHtml = ".html";
    if (name.size() < kRoute.size() + kDateLength + 1 + 1 + kHtml.size()) return std::nullopt;
    if (!StartsWith(name, kRoute) || !EndsWith(name, kHtml) || name[kRoute.size() + kDateLength] != '-') {
        return std::nullopt;
    }
    return ParseCivilDay(name.substr(kRoute.size(), kDateLength));
}

RetentionPlan PlanLogRetention(std::string_view today, int32_t keep_days, const std::vector<ListedEntry>& log_folder) {
    RetentionPlan plan;
    const std::optional<CivilDay> now = ParseCivilDay(today);
    if (!now || keep_days <= 0 || keep_days > kMaxLogKeepDays) return plan;
    const CivilDay oldest_kept = *now - keep_days;
    // A link is judged by its own name like a file; a link to a folder has no
    // file's name and so stays, unentered.
    const auto expired = [oldest_kept](const ListedEntry& entry, bool in_label_folder) {
        if (entry.kind != EntryKind::kFile && entry.kind != EntryKind::kLink) return false;
        const std::optional<CivilDay> day = DayOfOwnFile(entry.name, in_label_folder);
        return day && *day < oldest_kept;
    };
    for (const ListedEntry& entry : log_folder) {
        if (entry.kind == EntryKind::kFolder) {
            FolderCleanup cleanup{entry.name, {}, false};
            for (const ListedEntry& inner : entry.inside) {
                if (expired(inner, true)) cleanup.day_files.push_back(inner.name);
            }
            if (cleanup.day_files.empty()) continue;
            cleanup.remove_if_empty = cleanup.day_files.size() == entry.inside.size();
            plan.folders.push_back(std::move(cleanup));
        } else if (expired(entry, false)) {
            plan.pages.push_back(entry.name);
        }
    }
    return plan;
}

bool IsOwnDayFileHead(std::string_view head) { return head.empty() || head == kLogHeaderLine; }

size_t CleanLogFolder(const std::string& directory, std::string_view today, int32_t keep_days) {
    if (directory.empty() || keep_days <= 0 || keep_days > kMaxLogKeepDays || !ParseCivilDay(today)) return 0;
    const RetentionPlan plan = PlanLogRetention(today, keep_days, ListLogFolder(directory));
    if (plan.pages.empty() && plan.folders.empty()) return 0;
    return ApplyRetentionPlan(directory, plan);
}

bool TellUncheckedLogs(size_t unchecked, std::string_view today, std::string& told_day) {
    if (unchecked == 0 || today == told_day) return false;
    told_day = today;
    return true;
}

NameCheck CheckEntryName(const EntryNaming& naming, std::u16string_view leaf) {
    for (const HandleNaming how : {HandleNaming::kNormalized, HandleNaming::kOpened}) {
        const std::optional<std::u16string> folder = naming.folder(how);
        if (!folder || folder->empty()) continue;
        const std::optional<std::u16string> entry = naming.entry(how);
        if (!entry || entry->empty()) continue;
        std::u16string expected = *folder;
        if (expected.back() != u'\\' && expected.back() != u'/') expected.push_back(u'\\');
        expected.append(leaf);
        return naming.same(*entry, expected) ? NameCheck::kSame : NameCheck::kOther;
    }
    return NameCheck::kUnnamed;
}

}  // namespace morvane
