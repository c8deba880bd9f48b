// A real log folder for the log_keep_days tests of both platforms: old and
// kept days, look-alike names, foreign files, and links (a day-file name and a
// page name pointing outside, a linked label folder) whose targets must
// survive, and another program's dated CSV files. Look-alikes differ from the program's names in more than letter
// case, which Windows would not tell apart. Today is 2024-03-10; with 2 days kept, 2024-03-08 is the oldest kept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>

#include "test_support.h"

namespace morvane::test {

inline constexpr const char* kTreeToday = "2024-03-10";
inline constexpr int32_t kTreeKeepDays = 2;

// Makes `link` a symbolic link to `target`; false when the system cannot.
using MakeLink = std::function<bool(const std::filesystem::path& link, const std::filesystem::path& target)>;

// What the log writes into a day file, and what another program's dated CSV holds.
inline constexpr const char* kOwnDay = "timestamp,label,host,rtt_ms,status\n2024-03-01 09:00:00.000,A,h,5,OK\n";
inline constexpr const char* kBankDay = "date,amount,payee\n2024-03-01,-12.50,Bakery\n";

// Files outside the log folder that links point at, with the bytes each holds.
inline const std::pair<const char*, const char*> kOutsideFiles[] = {
    {"outside/kept-day.csv", kOwnDay},  // a copy of a day kept elsewhere
    {"outside/bank.csv", kBankDay},
    {"outside/page.html", "<p>a user's page</p>\n"},
    {"outside/folder/2024-03-01.csv", kOwnDay},
};

// Another program's old dated files in the log folder: they stay, and so do
// their folders.
inline const std::pair<const char*, const char*> kForeignDays[] = {
    {"Bank/2024-03-01.csv", kBankDay},
    {"Bank/2024-03-02.csv", "timestamp,label,host,rtt_ms,status,extra\n1,2,3,4,5,6\n"},
    {"Bank/2024-03-03.csv", "\xEF\xBB\xBFtimestamp,label,host,rtt_ms,status\n"},
    {"Bank/2024-03-04.csv", "timestamp,label,host,rtt_ms,status"},  // no line end: not the log's line
};

// Builds <root>/logs and <root>/outside; false when a link cannot be made.
inline bool BuildLogTree(const std::filesystem::path& root, const MakeLink& make_link) {
    namespace fs = std::filesystem;
    const fs::path logs = root / "logs";
    for (const char* folder : {"A", "B", "Bank", "C", "D", "F/2024-03-01.csv", "G"}) {
        fs::create_directories(logs / folder);
    }
    fs::create_directories(root / "outside/folder");
    for (const auto& [name, bytes] : kOutsideFiles) WriteBytes(root / name, bytes);
    const char* files[] = {
        // A: old days among kept days and the user's look-alikes, copies of
        // old days included (the log's rows inside, but not the log's names).
        "A/2024-03-01.csv", "A/2024-03-07.csv", "A/2024-03-08.csv", "A/2024-03-10.csv", "A/2024-03-11.csv",
        "A/2024-03-02.CSV", "A/2024-02-30.csv", "A/2024-3-01.csv", "A/2024-03-01.csv.bak", "A/notes.txt",
        "A/report-2024-03-01.html", "A/2024-03-01 (1).csv", "A/2024-03-01.old.csv",
        // B: only old days, so the folder goes too.
        "B/2024-03-01.csv", "B/2023-02-28.csv",
        // F: a folder named like a day file, with a file inside.
        "F/2024-03-01.csv/2024-03-01.csv",
        // Pages: old ones go, today's, undated and look-alikes stay.
        "report-2024-03-01.html", "report-2024-03-01.summary", "route-2024-03-01-0800-A.html",
        "report-2024-03-10.html", "report-overview.html", "route-2024-03-01.html", "report-2024-03-01.html.txt",
        "Report-2024-03-03.html", "2024-03-01.csv",
    };
    for (const char* name : files) WriteBytes(logs / name, kOwnDay);
    WriteBytes(logs / "A/2024-03-07.csv", "");  // a day the log opened and never wrote to
    for (const auto& [name, bytes] : kForeignDays) WriteBytes(logs / name, bytes);
    // D holds only a link named like an old day that leads to a day's copy,
    // G one that leads to a foreign file; E is a linked label folder.
    return make_link(logs / "D/2024-03-01.csv", root / "outside/kept-day.csv") &&
           make_link(logs / "G/2024-03-01.csv", root / "outside/bank.csv") &&
           make_link(logs / "report-2024-03-02.html", root / "outside/page.html") &&
           make_link(logs / "E", root / "outside/folder");
}

// The links the tree holds, relative to the log folder.
inline const std::set<std::string> kTreeLinks = {"D/2024-03-01.csv", "G/2024-03-01.csv", "report-2024-03-02.html",
                                                 "E"};

// What is left of the log folder after the clean-up: every name, relative,
// folders with a trailing '/'. The tree's links are known by name and never
// looked through (some systems' std::filesystem cannot tell a link there).
inline std::set<std::string> RemainingNames(const std::filesystem::path& logs, const std::string& under = "") {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(logs / under, error), end; !error && it != end; it.increment(error)) {
        const std::string name = under + it->path().filename().generic_string();
        if (kTreeLinks.count(name) == 0 && it->is_directory()) {
            names.insert(name + "/");
            names.merge(RemainingNames(logs, name + "/"));
        } else {
            names.insert(name);
        }
    }
    return names;
}

inline const std::set<std::string> kTreeKept = {
    "A/", "A/2024-03-08.csv", "A/2024-03-10.csv", "A/2024-03-11.csv", "A/2024-03-02.CSV", "A/2024-02-30.csv",
    "A/2024-3-01.csv", "A/2024-03-01.csv.bak", "A/notes.txt", "A/report-2024-03-01.html", "A/2024-03-01 (1).csv",
    "A/2024-03-01.old.csv",
    "Bank/", "Bank/2024-03-01.csv", "Bank/2024-03-02.csv", "Bank/2024-03-03.csv", "Bank/2024-03-04.csv",
    "C/",  // an empty folder that held no day file stays
    "G/", "G/2024-03-01.csv",
    "E", "F/", "F/2024-03-01.csv/", "F/2024-03-01.csv/2024-03-01.csv",
    "report-2024-03-10.html", "report-overview.html", "route-2024-03-01.html", "report-2024-03-01.html.txt",
    "Report-2024-03-03.html", "2024-03-01.csv",
};

// Every file outside the log folder, and every foreign one inside, is there with its bytes.
inline void ExpectForeignIntact(const std::filesystem::path& root) {
    for (const auto& [name, bytes] : kOutsideFiles) EXPECT_EQ(ReadBytes(root / name), bytes) << name;
    for (const auto& [name, bytes] : kForeignDays) EXPECT_EQ(ReadBytes(root / "logs" / name), bytes) << name;
}

// Removes the links first: under Wine, removing a tree through a Unix link to
// a folder never returns.
inline void RemoveLinks(const std::filesystem::path& logs) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const std::string& link : kTreeLinks) fs::remove(logs / link, ignored);
}

}  // namespace morvane::test
