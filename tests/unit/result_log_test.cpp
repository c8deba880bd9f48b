// The CSV result log against real files in a temporary folder: header rules,
// exact row bytes, quoted fields, shared, special and long folder names, torn
// last lines, the tenth-row flush, day roll-over, an unusable log directory,
// and switching the log off.
#include "log/result_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::string kHeader = "timestamp,label,host,rtt_ms,status\n";

// The first member picks the day file, the second is the timestamp text written in the row. Tests
// about day changes vary the day and keep the default time.
CycleStamp Stamp(const std::string& day, const std::string& time = "12:34:56.789") {
    return CycleStamp{day, day + " " + time};
}

// The expected row of Append(Stamp(day, time), label, host, rtt) for an ASCII label.
std::string Row(const std::string& day, const std::string& label, const std::string& host, int32_t rtt,
                const std::string& time = "12:34:56.789") {
    // Zero is a valid round trip, so only negative values count as a timeout.
    const std::string status = rtt >= 0 ? ",OK\n" : ",TIMEOUT\n";
    // Nothing is quoted here, so labels and hosts with commas or quotes need their row spelled out
    // in the test. The label has to be passed in its sanitized form, as the log writes it.
    return day + " " + time + "," + label + "," + host + "," + std::to_string(rtt) + status;
}

// A directory that does not exist gives an empty list instead of an exception. The names are
// sorted because directory iteration has no fixed order.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SanitizeLabel, MapsForbiddenBytesAndSpecialNames) {
    // The members are std::string rather than char pointers because one label contains a NUL byte.
    struct Case {
        std::string label;
        std::string expected;
    };
    // Forbidden bytes are replaced one for one, so nine of them give nine underscores. A trailing
    // dot or space gets an underscore behind it. A device name gets one in front, whatever its
    // case and even with an extension, while longer names such as COM10 or CONSOLE stay. Both
    // rules can apply at once: "CON." becomes "_CON._".
    const Case cases[] = {
        {"Gateway", "Gateway"},
        {"", "default"},
        {"\"*/:<>?\\|", "_________"},
        {"a/b", "a_b"},
        {"a:b", "a_b"},
        {"x,y z.csv", "x,y z.csv"},
        {"\xE7\x94\xB5\xE4\xBF\xA1", "\xE7\x94\xB5\xE4\xBF\xA1"},  // UTF-8 is never touched
        {std::string("a\0b\x01\x1F\x7F", 6), "a_b__\x7F"},
        {".", "._"},
        {"..", ".._"},
        {"...", "..._"},
        {"x.", "x._"},
        {"x ", "x _"},
        {"CON", "_CON"},
        {"con", "_con"},
        {"nul.txt", "_nul.txt"},
        {"Aux.tar.gz", "_Aux.tar.gz"},
        {"con .txt", "_con .txt"},
        {"CON.", "_CON._"},
        {"COM1", "_COM1"},
        {"lpt9.log", "_lpt9.log"},
        {"COM\xC2\xB9", "_COM\xC2\xB9"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"LPT", "LPT"},
        {"xnul", "xnul"},
        {"_CON", "_CON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SanitizeLabel(c.label), c.expected);
    }
}

TEST(ResultLog, WritesHeaderAndExactRows) {
    TempDir temp;
    const std::string logs = temp.File("logs");
    ResultLog log;
    log.Configure(true, logs);
    EXPECT_TRUE(fs::is_directory(logs));  // created before the first row
    // The four values cover an ordinary time, the lowest one that is still OK, a timeout, and the
    // largest int32_t, which must be printed in full.
    log.Append(Stamp("2024-05-01", "23:59:59.999"), u"Gateway", "192.168.1.1", 23);
    log.Append(Stamp("2024-05-01", "23:59:59.999"), u"Gateway", "192.168.1.1", 0);
    log.Append(Stamp("2024-05-01", "23:59:59.999"), u"Gateway", "192.168.1.1", -1);
    log.Append(Stamp("2024-05-01", "23:59:59.999"), u"Gateway", "192.168.1.1", 2147483647);
    // Four rows are too few to trigger a flush, so the file is complete only after the close.
    log.CloseAll();
    EXPECT_EQ(ReadBytes(fs::path(logs) / "Gateway" / "2024-05-01.csv"),
              kHeader +
                  "2024-05-01 23:59:59.999,Gateway,192.168.1.1,23,OK\n"
                  "2024-05-01 23:59:59.999,Gateway,192.168.1.1,0,OK\n"
                  "2024-05-01 23:59:59.999,Gateway,192.168.1.1,-1,TIMEOUT\n"
                  "2024-05-01 23:59:59.999,Gateway,192.168.1.1,2147483647,OK\n");
}

TEST(ResultLog, HeaderOnlyForNewOrEmptyFiles) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string day = "2024-05-01";
    // Three starting states: "new" has no file at all, "empty" has one of zero bytes, and "old"
    // has content without a header.
    fs::create_directories(logs / "empty");
    fs::create_directories(logs / "old");
    WriteBytes(logs / "empty" / (day + ".csv"), "");
    WriteBytes(logs / "old" / (day + ".csv"), "earlier\n");
    {
        ResultLog log;
        log.Configure(true, logs.string());
        for (const char16_t* label : {u"new", u"empty", u"old"}) log.Append(Stamp(day), label, "h", 1);
        log.Configure(true, logs.string());  // a reload closes and reopens
        for (const char16_t* label : {u"new", u"empty", u"old"}) log.Append(Stamp(day), label, "h", 2);
        log.CloseAll();
    }
    // A second log object knows nothing of the first, as after a program restart. The header
    // decision therefore has to come from what is in the file, not from what was written earlier
    // in the same run.
    ResultLog restarted;
    restarted.Configure(true, logs.string());
    for (const char16_t* label : {u"new", u"empty", u"old"}) restarted.Append(Stamp(day), label, "h", 3);
    restarted.CloseAll();

    EXPECT_EQ(ReadBytes(logs / "new" / (day + ".csv")),
              kHeader + Row(day, "new", "h", 1) + Row(day, "new", "h", 2) + Row(day, "new", "h", 3));
    EXPECT_EQ(ReadBytes(logs / "empty" / (day + ".csv")),
              kHeader + Row(day, "empty", "h", 1) + Row(day, "empty", "h", 2) + Row(day, "empty", "h", 3));
    // A file with content never gets a header, even when its first line is not one.
    EXPECT_EQ(ReadBytes(logs / "old" / (day + ".csv")),
              "earlier\n" + Row(day, "old", "h", 1) + Row(day, "old", "h", 2) + Row(day, "old", "h", 3));
}

TEST(ResultLog, LabelsThatSanitizeAlikeShareOneFileAndEveryRowHasFiveFields) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string day = "2024-05-01";
    ResultLog log;
    log.Configure(true, logs.string());
    // The two cycles interleave the labels that share a folder. The expected order 0, 0, 1, 1
    // holds only if both write through one buffer; separate buffers, flushed at the close, would
    // put the two rows of each host together.
    for (int32_t cycle = 0; cycle < 2; ++cycle) {
        log.Append(Stamp(day), u"a/b", "10.0.0.1", cycle);
        log.Append(Stamp(day), u"a:b", "10.0.0.2", cycle);
        // A comma is allowed in a folder name, so it survives in the label and the field has to be
        // quoted in the row.
        log.Append(Stamp(day), u"x,y", "h,1", -1);
        // Only the label becomes a folder name, so only the label is sanitized. The host's quote
        // is kept and doubled as CSV requires: h"2 is written as "h""2".
        log.Append(Stamp(day), u"q\"t", "h\"2", 4);  // the label loses its quote, the host keeps it
        log.Append(Stamp(day), u"", "127.0.0.1", 5);
    }
    log.CloseAll();
    EXPECT_EQ(ReadBytes(logs / "a_b" / (day + ".csv")), kHeader + Row(day, "a_b", "10.0.0.1", 0) +
                                                            Row(day, "a_b", "10.0.0.2", 0) +
                                                            Row(day, "a_b", "10.0.0.1", 1) +
                                                            Row(day, "a_b", "10.0.0.2", 1));
    EXPECT_EQ(ReadBytes(logs / "x,y" / (day + ".csv")),
              kHeader + "2024-05-01 12:34:56.789,\"x,y\",\"h,1\",-1,TIMEOUT\n" +
                  "2024-05-01 12:34:56.789,\"x,y\",\"h,1\",-1,TIMEOUT\n");
    EXPECT_EQ(ReadBytes(logs / "q_t" / (day + ".csv")),
              kHeader + "2024-05-01 12:34:56.789,q_t,\"h\"\"2\",4,OK\n" + "2024-05-01 12:34:56.789,q_t,\"h\"\"2\",4,OK\n");
    EXPECT_EQ(ReadBytes(logs / "default" / (day + ".csv")),
              kHeader + Row(day, "default", "127.0.0.1", 5) + Row(day, "default", "127.0.0.1", 5));
    // Five labels end up in four folders, because a/b and a:b both become a_b.
    EXPECT_EQ(Entries(logs), (std::vector<std::string>{"a_b", "default", "q_t", "x,y"}));
}

TEST(ResultLog, TornLastLineGetsItsLineEndBeforeTheFirstRow) {
    struct Case {
        const char* what;
        std::string before;
        std::string first_bytes;  // what the log adds before its row
    };
    // What counts is the last byte of the file: only a line feed ends a line. A lone carriage
    // return is treated like a cut-off row, and the line feed is added without removing anything
    // already there.
    const Case cases[] = {
        {"new file", "", kHeader},
        {"complete rows", "earlier\n", ""},
        {"cut-off row", "2024-05-01 12:00:00", "\n"},
        {"cut-off row after rows", "a,b,c,1,OK\r\na,b", "\n"},
        {"carriage return only", "earlier\r", "\n"},
    };
    const std::string day = "2024-05-01";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const fs::path logs = temp.File("logs");
        fs::create_directories(logs / "t");
        // The new file case must start without a file, so nothing is written for it.
        if (!c.before.empty()) WriteBytes(logs / "t" / (day + ".csv"), c.before);
        ResultLog log;
        log.Configure(true, logs.string());
        log.Append(Stamp(day), u"t", "h", 1);
        log.Configure(true, logs.string());  // reopening a file that ends well adds nothing
        log.Append(Stamp(day), u"t", "h", 2);
        log.CloseAll();
        EXPECT_EQ(ReadBytes(logs / "t" / (day + ".csv")),
                  c.before + c.first_bytes + Row(day, "t", "h", 1) + Row(day, "t", "h", 2));
    }
}

TEST(ResultLog, LongLabelsGetShortenedFoldersOfTheirOwnAndKeepTheirFullName) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string day = "2024-05-01";
    const std::string long_a = std::string(300, 'a');
    // The two long labels differ only in their 300th character, far behind the cut, so the hash
    // alone keeps their folders apart.
    const std::string long_b = std::string(299, 'a') + "b";
    // This is the longest name that stays as it is. A shortened one has the same length: 246
    // characters, the "~" and 8 hex digits make 255.
    const std::string fits = std::string(255, 'c');
    ResultLog log;
    log.Configure(true, logs.string());
    for (int32_t cycle = 0; cycle < 2; ++cycle) {
        for (const std::string* label : {&long_a, &long_b, &fits}) {
            // Widening character by character is correct only because these labels are ASCII.
            log.Append(Stamp(day), std::u16string(label->begin(), label->end()), "h", cycle);
        }
    }
    log.CloseAll();
    // Cut to 246 units, then "~" and the FNV-1a of the whole label.
    const std::string folder_a = std::string(246, 'a') + "~279e8f01";
    const std::string folder_b = std::string(246, 'a') + "~249e8a48";
    // The list is in sorted order, which puts folder_b first: after the common part, "~24" sorts
    // before "~27".
    EXPECT_EQ(Entries(logs), (std::vector<std::string>{folder_b, folder_a, fits}));  // a name that fits stays
    // Shortening applies to the folder only; the row carries all 300 characters of the label.
    EXPECT_EQ(ReadBytes(logs / folder_a / (day + ".csv")), kHeader + Row(day, long_a, "h", 0) + Row(day, long_a, "h", 1));
    EXPECT_EQ(ReadBytes(logs / folder_b / (day + ".csv")), kHeader + Row(day, long_b, "h", 0) + Row(day, long_b, "h", 1));
    EXPECT_EQ(ReadBytes(logs / fits / (day + ".csv")), kHeader + Row(day, fits, "h", 0) + Row(day, fits, "h", 1));
}

TEST(ResultLog, SpecialLabelsGetFoldersOfTheirOwnInsideTheLogDirectory) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string day = "2024-05-01";
    // Used as they are, these labels would be folder names that mean another directory, name a
    // device, or end in a character that Windows drops.
    const std::u16string labels[] = {u".", u"..", u"...", u"CON", u"nul.txt", u"x.", u"x ", u"tab\tbed", u"COM1.a"};
    ResultLog log;
    log.Configure(true, logs.string());
    for (const std::u16string& label : labels) log.Append(Stamp(day), label, "h", 7);
    log.CloseAll();

    std::vector<std::string> expected;
    for (const std::u16string& label : labels) {
        // The exact mapping is checked in the SanitizeLabel test, so here the function may supply
        // the expected name. What this test adds is that Append uses the same name for the folder
        // and for the label in the row.
        const std::string name = SanitizeLabel(std::string(label.begin(), label.end()));  // ASCII labels
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadBytes(logs / name / (day + ".csv")), kHeader + Row(day, name, "h", 7));
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    // Nine labels must give nine folders, so equality also shows that no two of them were merged;
    // "x." and "x " for example become "x._" and "x _".
    EXPECT_EQ(Entries(logs), expected);
    // A label of ".." used directly would have put its day file here, one level above the log
    // directory.
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"logs"});  // nothing beside the log directory
}

TEST(ResultLog, RowsReachTheFileAtEveryTenthRowAndOnClose) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const fs::path file = logs / "t" / "2024-05-01.csv";
    std::string rows;
    std::string first_ten;
    ResultLog log;
    log.Configure(true, logs.string());
    // The loop ends at 19, one row before the second flush would be due, so that rows are left
    // waiting for the close.
    for (int32_t i = 1; i <= 19; ++i) {
        log.Append(Stamp("2024-05-01"), u"t", "h", i);
        rows += Row("2024-05-01", "t", "h", i);
        // The header does not count towards the ten: with nine rows appended, ten lines exist but
        // only the header is on disk.
        if (i == 9) {
            EXPECT_EQ(ReadBytes(file), kHeader);  // only the header is written at once
        }
        if (i == 10) {
            first_ten = kHeader + rows;
            EXPECT_EQ(ReadBytes(file), first_ten);
        }
    }
    EXPECT_EQ(ReadBytes(file), first_ten);  // rows 11-19 wait for the 20th row or the close
    log.CloseAll();
    EXPECT_EQ(ReadBytes(file), kHeader + rows);
}

TEST(ResultLog, EachTargetRollsToTheNewDayAtItsOwnNextRow) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string d1 = "2024-05-01";
    const std::string d2 = "2024-05-02";
    ResultLog log;
    log.Configure(true, logs.string());
    log.Append(Stamp(d1), u"A", "a", 1);
    log.Append(Stamp(d1), u"B", "b", 1);
    // A row with another day makes the log finish the label's current file before it opens the
    // next one. Only the label being appended is affected.
    log.Append(Stamp(d2), u"A", "a", 2);

    // A's first file was flushed and closed; B still writes into its old day.
    EXPECT_EQ(ReadBytes(logs / "A" / (d1 + ".csv")), kHeader + Row(d1, "A", "a", 1));
    // B's row is still in its buffer, so its file holds just the header that was written on
    // opening.
    EXPECT_EQ(ReadBytes(logs / "B" / (d1 + ".csv")), kHeader);
    EXPECT_TRUE(fs::exists(logs / "A" / (d2 + ".csv")));
    EXPECT_FALSE(fs::exists(logs / "B" / (d2 + ".csv")));

    // B changes its file only now, and its waiting first row must go to the old day, not to the
    // new one.
    log.Append(Stamp(d2), u"B", "b", 2);
    EXPECT_EQ(ReadBytes(logs / "B" / (d1 + ".csv")), kHeader + Row(d1, "B", "b", 1));
    log.Append(Stamp(d1), u"A", "a", 3);  // a clock set back reopens the earlier day
    log.CloseAll();
    // The reopened file already has content, so row 3 follows row 1 without a second header.
    EXPECT_EQ(ReadBytes(logs / "A" / (d1 + ".csv")), kHeader + Row(d1, "A", "a", 1) + Row(d1, "A", "a", 3));
    EXPECT_EQ(ReadBytes(logs / "A" / (d2 + ".csv")), kHeader + Row(d2, "A", "a", 2));
    EXPECT_EQ(ReadBytes(logs / "B" / (d2 + ".csv")), kHeader + Row(d2, "B", "b", 2));
}

TEST(ResultLog, BlockedLogDirectoryLogsNothingUntilTheObstacleIsGone) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string day = "2024-05-01";
    // A regular file takes the name of the log directory, so no folder can be created below it.
    WriteBytes(logs, "not a directory");
    ResultLog log;
    log.Configure(true, logs.string());
    // These rows are dropped, not kept for later: the file checked at the end starts with row 9.
    for (int32_t i = 0; i < 3; ++i) log.Append(Stamp(day), u"t", "h", i);
    EXPECT_EQ(ReadBytes(logs), "not a directory");
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"logs"});

    fs::remove(logs);
    // No new Configure is needed. Append itself tries again and creates the log directory and the
    // label's folder.
    log.Append(Stamp(day), u"t", "h", 9);
    log.CloseAll();
    EXPECT_EQ(ReadBytes(logs / "t" / (day + ".csv")), kHeader + Row(day, "t", "h", 9));
}

TEST(ResultLog, SwitchedOffItClosesOpenFilesAndCreatesNothing) {
    TempDir temp;
    const fs::path logs = temp.File("logs");
    const std::string day = "2024-05-01";
    ResultLog log;
    log.Append(Stamp(day), u"t", "h", 1);  // before any Configure: nothing
    log.Configure(true, logs.string());
    log.Append(Stamp(day), u"t", "h", 2);
    log.Append(Stamp(day), u"t", "h", 3);
    // Switching off has to flush as a close does, so both rows are checked on disk before CloseAll
    // is called.
    log.Configure(false, logs.string());
    EXPECT_EQ(ReadBytes(logs / "t" / (day + ".csv")), kHeader + Row(day, "t", "h", 2) + Row(day, "t", "h", 3));
    log.Append(Stamp(day), u"t", "h", 4);
    // A label not seen before would need a new folder; the listing below shows that none was made.
    log.Append(Stamp(day), u"u", "h", 4);
    log.CloseAll();
    EXPECT_EQ(ReadBytes(logs / "t" / (day + ".csv")), kHeader + Row(day, "t", "h", 2) + Row(day, "t", "h", 3));
    EXPECT_EQ(Entries(logs), std::vector<std::string>{"t"});

    const fs::path other = temp.File("other");
    // While the log is off, Configure must not create the directory it is given, unlike the
    // enabled case, where it exists before the first row.
    log.Configure(false, other.string());
    log.Append(Stamp(day), u"t", "h", 5);
    log.Configure(true, "");  // on, but nowhere to write
    log.Append(Stamp(day), u"t", "h", 6);
    log.CloseAll();
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"logs"});
}

TEST(ResultLog, DirectoryThatCannotBeAPathIsSkipped) {
    TempDir temp;
    // The NUL is added through a counted string because a literal would end at it. An interface
    // taking C strings would also stop there and create "a", which the check at the end rules out.
    const std::string broken = temp.File("a") + std::string(1, '\0') + "b";
    ResultLog log;
    log.Configure(true, broken);
    log.Append(Stamp("2024-05-01"), u"t", "h", 1);
    log.CloseAll();
    EXPECT_TRUE(Entries(temp.path()).empty());  // neither "a" nor anything inside it
}

}  // namespace
}  // namespace morvane
