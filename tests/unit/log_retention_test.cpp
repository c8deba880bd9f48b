// log_keep_days' decision on listings: which names are the program's own dated
// files, civil-day arithmetic across months, leap years and eras, and the plan
// over a log folder of look-alikes, links, foreign files and odd kinds.
#include "log/log_retention.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(LogRetention, CivilDaysCountFromTheEpoch) {
    const struct {
        const char* text;
        std::optional<CivilDay> day;
    } cases[] = {
        {"1970-01-01", 0},        {"2000-03-01", 11017},      {"2024-03-10", 19792},
        {"0001-01-01", -719162},  {"9999-12-31", 2932896},    {"2024-02-29", 19782},
        {"0000-01-01", {}},       {"2023-02-29", {}},         {"1900-02-29", {}},
        {"2024-04-31", {}},       {"2024-13-01", {}},         {"2024-00-10", {}},
        {"2024-01-00", {}},       {"2024-1-01", {}},          {"2024-01-1 ", {}},
        {"+024-01-01", {}},       {"2024/01/01", {}},         {"2024-01-01 ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseCivilDay(c.text), c.day);
    }
    // Month and year ends, leap days included.
    EXPECT_EQ(*ParseCivilDay("2024-03-01") - *ParseCivilDay("2024-02-28"), 2);
    EXPECT_EQ(*ParseCivilDay("2023-03-01") - *ParseCivilDay("2023-02-28"), 1);
    EXPECT_EQ(*ParseCivilDay("2100-03-01") - *ParseCivilDay("2100-02-28"), 1);
    EXPECT_EQ(*ParseCivilDay("2025-01-01") - *ParseCivilDay("2024-12-31"), 1);
}

TEST(LogRetention, OnlyTheProgramsOwnNamesHaveADay) {
    const CivilDay jan1 = *ParseCivilDay("2024-01-01");
    const struct {
        const char* name;
        bool in_label_folder;
        bool own;
    } cases[] = {
        {"2024-01-01.csv", true, true},
        {"2024-01-01.csv", false, false},  // day files live in label folders only
        {"2024-1-01.csv", true, false},
        {"2024-02-30.csv", true, false},
        {"2024-01-01.csv.bak", true, false},
        {"2024-01-01 (1).csv", true, false},  // the user's copies of a day
        {"2024-01-01.old.csv", true, false},
        {"2024-01-01.CSV", true, false},  // not a name the program writes
        {"x2024-01-01.csv", true, false},
        {" 2024-01-01.csv", true, false},
        {"2024-01-01.csv ", true, false},
        {"2024-01-01", true, false},
        {"report-2024-01-01.html", false, true},
        {"report-2024-01-01.summary", false, true},
        {"report-2024-01-01.samples", false, true},
        {"report-2024-01-01.samples.tmp", false, false},
        {"route-2024-01-01-0930.html", false, true},
        {"route-2024-01-01-a-b.c.html", false, true},
        {"report-2024-01-01.html", true, false},  // pages live in the log folder only
        {"route-2024-01-01.html", false, false},  // a route page has a part after the date
        {"route-2024-01-01-.html", false, false},
        {"route-2024-01-01_0930.html", false, false},
        {"report-2024-01-01.html.txt", false, false},
        {"report-2024-01-01.htm", false, false},
        {"Report-2024-01-01.html", false, false},
        {"report-overview.html", false, false},
        {"report-2024-01-32.html", false, false},
        {"route-2024-13-01-0930.html", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.in_label_folder ? " in a label folder" : " in the log folder"));
        EXPECT_EQ(DayOfOwnFile(c.name, c.in_label_folder), c.own ? std::optional<CivilDay>(jan1) : std::nullopt);
    }
}

ListedEntry File(const char* name) { return {name, EntryKind::kFile, {}}; }
ListedEntry Link(const char* name) { return {name, EntryKind::kLink, {}}; }
ListedEntry Other(const char* name) { return {name, EntryKind::kOther, {}}; }
ListedEntry Folder(const char* name, std::vector<ListedEntry> inside) {
    return {name, EntryKind::kFolder, std::move(inside)};
}

// The plan as one set: "folder/name" for a day file, "folder/" for a folder to
// remove when empty, the bare name for a page.
std::set<std::string> Flatten(const RetentionPlan& plan) {
    std::set<std::string> names(plan.pages.begin(), plan.pages.end());
    for (const FolderCleanup& folder : plan.folders) {
        for (const std::string& file : folder.day_files) names.insert(folder.folder + "/" + file);
        if (folder.remove_if_empty) names.insert(folder.folder + "/");
    }
    return names;
}

// Today 2024-03-10 and 2 days kept: 2024-03-08 is the oldest day that stays.
const std::vector<ListedEntry> kLogFolder = {
    Folder("A", {File("2024-03-07.csv"), File("2024-03-08.csv"), File("2024-03-10.csv"), File("2024-03-11.csv"),
                 File("2023-02-28.csv"), File("2024-03-01.CSV"), File("2024-02-30.csv"), File("notes.txt"),
                 File("2024-03-01 (1).csv"), File("2024-03-01.old.csv")}),
    Folder("B", {File("2024-03-01.csv"), File("2024-02-29.csv")}),  // nothing left: the folder goes too
    Folder("C", {}),                                                 // held no day file: stays
    Folder("D", {Link("2024-03-01.csv")}),                           // a link named like a day: the name goes
    Folder("F", {Folder("2024-03-01.csv", {}), Other("2024-03-02.csv"), File("2024-03-03.csv")}),
    // A link to a folder is never entered, whatever a lister might report inside.
    {"E", EntryKind::kLink, {File("2024-03-01.csv")}},
    File("report-2024-03-01.html"), File("report-2024-03-07.summary"), File("report-2024-03-07.samples"),
    File("report-2024-03-08.samples"), File("route-2024-03-01-0800.html"),
    Link("report-2024-03-02.html"), File("report-2024-03-08.html"), File("report-overview.html"),
    File("route-2024-03-01.html"), File("2024-03-01.csv"), Folder("report-2024-03-01.html", {}),
    Other("route-2024-03-01-0900.html"),
};

TEST(LogRetention, PlanDeletesOldOwnNamesOnly) {
    const std::set<std::string> expected = {
        "A/2024-03-07.csv", "A/2023-02-28.csv",
        "B/2024-03-01.csv", "B/2024-02-29.csv", "B/",
        "D/2024-03-01.csv", "D/",
        "F/2024-03-03.csv",
        "report-2024-03-01.html", "report-2024-03-07.summary", "report-2024-03-07.samples", "route-2024-03-01-0800.html",
        "report-2024-03-02.html",
    };
    EXPECT_EQ(Flatten(PlanLogRetention("2024-03-10", 2, kLogFolder)), expected);
}

TEST(LogRetention, NothingIsPlannedWithoutALimitOrADay) {
    const struct {
        const char* today;
        int32_t keep_days;
    } cases[] = {{"2024-03-10", 0}, {"2024-03-10", -1}, {"2024-03-10", kMaxLogKeepDays + 1}, {"", 2}, {"2024-3-10", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.today) + " " + std::to_string(c.keep_days));
        EXPECT_EQ(Flatten(PlanLogRetention(c.today, c.keep_days, kLogFolder)), std::set<std::string>{});
    }
    // The longest limit counts back exactly 36500 days: 1924-04-04 stays.
    const std::vector<ListedEntry> old = {Folder("A", {File("1924-04-04.csv"), File("1924-04-03.csv")})};
    EXPECT_EQ(Flatten(PlanLogRetention("2024-03-10", kMaxLogKeepDays, old)), std::set<std::string>{"A/1924-04-03.csv"});
}

TEST(LogRetention, OnlyTheLogsOwnHeadMakesADayFileOurs) {
    const struct {
        std::string head;  // the first bytes read, at most kDayFileHeadBytes
        bool own;
    } cases[] = {
        {"", true},  // a day the log opened and never wrote to
        {"timestamp,label,host,rtt_ms,status\n", true},
        {"date,amount,payee\n2024-01-31,-12.5", false},
        {"timestamp,label,host,rtt_ms,status", false},  // cut before its line end
        {"timestamp,label,host,rtt_ms,statu", false},
        {"timestamp,label,host,rtt_ms,status\r", false},
        {"timestamp,label,host,rtt_ms,status,", false},
        {"\xEF\xBB\xBFtimestamp,label,host,rtt_ms,stat", false},  // the log writes no byte-order mark
        {"Timestamp,label,host,rtt_ms,status\n", false},
        {std::string(35, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        ASSERT_LE(c.head.size(), kDayFileHeadBytes);
        EXPECT_EQ(IsOwnDayFileHead(c.head), c.own);
    }
}

// A naming seam: what the system gives the folder and the entry under each
// naming; nothing where it gives none (SMB cannot normalize).
EntryNaming Naming(std::optional<std::u16string> folder_normalized, std::optional<std::u16string> entry_normalized,
                   std::optional<std::u16string> folder_opened, std::optional<std::u16string> entry_opened) {
    return {
        [=](HandleNaming how) { return how == HandleNaming::kNormalized ? folder_normalized : folder_opened; },
        [=](HandleNaming how) { return how == HandleNaming::kNormalized ? entry_normalized : entry_opened; },
        [](std::u16string_view a, std::u16string_view b) { return a == b; },
    };
}

TEST(LogRetention, EntryNamesFallBackToOpenedNamesOnlyWhenUnnamed) {
    const std::u16string share = u"\\\\?\\UNC\\nas\\logs\\A";
    const std::u16string own = share + u"\\2024-03-01.csv";
    const std::u16string target = u"\\\\?\\UNC\\nas\\outside\\kept.csv";  // a link's target, as Wine names it
    const std::nullopt_t none = std::nullopt;
    const struct {
        const char* what;
        EntryNaming naming;
        NameCheck check;
    } cases[] = {
        {"normalized names", Naming(share, own, none, none), NameCheck::kSame},
        {"a share: opened names", Naming(none, none, share, own), NameCheck::kSame},
        {"the folder unnamed when normalized", Naming(none, own, share, own), NameCheck::kSame},
        {"the entry unnamed when normalized", Naming(share, none, share, own), NameCheck::kSame},
        {"a share, through a link", Naming(none, none, share, target), NameCheck::kOther},
        // A name that differs is never asked again another way.
        {"a link when normalized", Naming(share, target, share, own), NameCheck::kOther},
        {"the root of a drive", Naming(u"C:\\", u"C:\\2024-03-01.csv", none, none), NameCheck::kSame},
        {"no name at all", Naming(none, none, none, none), NameCheck::kUnnamed},
        {"an empty name", Naming(u"", own, none, own), NameCheck::kUnnamed},
        {"the folder only", Naming(share, none, share, none), NameCheck::kUnnamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckEntryName(c.naming, u"2024-03-01.csv"), c.check);
    }
}

TEST(LogRetention, OldLogsLeftUncheckedAreToldOnceADay) {
    const struct {
        size_t unchecked;
        const char* today;
        bool tell;
    } steps[] = {
        {0, "2024-03-10", false}, {2, "2024-03-10", true},  {2, "2024-03-10", false},  // a reload, same day
        {0, "2024-03-11", false}, {1, "2024-03-11", true},  {1, "2024-03-12", true},
        {3, "2024-03-12", false},
    };
    std::string told_day;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.today) + " " + std::to_string(step.unchecked));
        EXPECT_EQ(TellUncheckedLogs(step.unchecked, step.today, told_day), step.tell);
    }
}

}  // namespace
}  // namespace morvane
