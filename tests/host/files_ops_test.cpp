// Copy, move, append, delete and rename of files named by lists: masks,
// the overwrite dialog and its answers, background mode, a move or append
// of a file onto itself, and the error of each failure.
#include "host_fixture.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class FilesOpsTest : public HostFixture {
protected:
    // Counts a name as present whenever the system reports attributes for it, so a folder of that
    // name counts too.
    bool exists(const std::string &name) { return GetFileAttributesA(path(name).c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Sets a file's last-write time to `day` days after 1 January 2020.
    void setDay(const std::string &name, int day) {
        // Opening with share mode 0 needs the file to exist and be closed everywhere else; the
        // handle is used only for the write time and closed right after.
        HANDLE h = CreateFileA(path(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // Fields in SYSTEMTIME order: year 2020, month 1, day-of-week 0 (ignored by the
        // conversion), day 1, 12:00:00.000; SystemTimeToFileTime treats it as UTC.
        SYSTEMTIME st{2020, 1, 0, 1, 12, 0, 0, 0};
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        // The two halves are joined into one 64-bit count of 100-nanosecond ticks, so whole days
        // can be added without a carry between the halves.
        ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
        // One day is 86,400 s × 10,000,000 ticks = 864,000,000,000 ticks; day 10, for example,
        // adds 8,640,000,000,000.
        u.QuadPart += (uint64_t)day * 864000000000ull;
        ft.dwLowDateTime = u.LowPart;
        ft.dwHighDateTime = u.HighPart;
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    }
};

TEST_F(FilesOpsTest, CopyListsMasksAndFolders) {
    CreateDirectoryA(path("out").c_str(), nullptr);
    writeBytes("a.txt", "A");
    writeBytes("b.txt", "B");
    writeBytes("c.text", "C");
    writeBytes("d.log", "D");
    // The '|' joins list entries. r1 copies two named files into a folder, r2 copies by wildcard
    // while renaming through the target mask, and r3 copies to a plain file name.
    run("r1 = FileCopy('" + path("a.txt") + "|" + path("d.log") + "', '" + path("out") + "', @FALSE)\n"
        "r2 = FileCopy('" + path("*.txt") + "', '" + path("out\\*.bak") + "', @FALSE)\n"
        "r3 = FileCopy('" + path("b.txt") + "', '" + path("single.txt") + "', @FALSE)\n"
        "m = FileMapName('c:\\x\\report.txt', 'd:\\y\\*.b?k')\n"
        "m2 = FileMapName('report.txt', 'new?????.*')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(readBytes("out\\a.txt"), "A");
    EXPECT_EQ(readBytes("out\\d.log"), "D");
    EXPECT_EQ(readBytes("out\\a.bak"), "A");
    EXPECT_EQ(readBytes("out\\b.bak"), "B");
    // "*.txt" does not take "c.text", though the system's search offers it.
    EXPECT_FALSE(exists("out\\c.bak"));
    EXPECT_EQ(readBytes("single.txt"), "B");
    // The '*' of "*.b?k" takes the name "report", and the '?' in the second place of the extension
    // takes the source's second extension character: "txt" gives 'x', so the result is "bxk".
    EXPECT_EQ(strVar("m"), "d:\\y\\report.bxk");
    // "new" replaces the first three characters "rep". The five '?' take characters four to eight
    // of "report", of which only "ort" exist. ".*" keeps "txt", giving "newort.txt".
    EXPECT_EQ(strVar("m2"), "newort.txt");
}

TEST_F(FilesOpsTest, FailuresOfCopyMoveAppendDeleteRename) {
    writeBytes("a.txt", "A");
    // Each case runs in a new engine and must stop with its own error number. The seven cases are
    // a wildcard that matches nothing, a missing source for copy, move, append, delete and rename,
    // and a target folder that does not exist.
    fails({{"FileCopy('" + path("*.none") + "', '" + path("x") + "', @FALSE)", 1002}});
    fails({{"FileCopy('" + path("none.txt") + "', '" + path("x.txt") + "', @FALSE)", 1009}});
    fails({{"FileMove('" + path("none.txt") + "', '" + path("x.txt") + "', @FALSE)", 1004}});
    fails({{"FileAppend('" + path("none.txt") + "', '" + path("x.txt") + "')", 1012}});
    fails({{"FileCopy('" + path("a.txt") + "', '" + path("no\\such\\x.txt") + "', @FALSE)", 1008}});
    fails({{"FileDelete('" + path("none.txt") + "')", 1016}});
    fails({{"FileRename('" + path("none.txt") + "', '" + path("y.txt") + "')", 1015}});
    fails({{"FileMapName('abc', '" + path("*:") + "')", 1324}});
    // A list entry of 279 units is taken, one of 280 is not.
    fails({{"FileCopy('C:\\" + std::string(276, 'x') + "', '" + path("y") + "', @FALSE)", 1009}});
    fails({{"FileCopy('C:\\" + std::string(277, 'x') + "', '" + path("y") + "', @FALSE)", 3054}});
    // After IntControl(38, 1, ...) a copy or move asked with @TRUE ends the run with the same
    // error. The checks that follow show that the copy made no target and the move left its
    // source.
    fails({{"IntControl(38, 1, '', 0, 0)\nFileCopy('" + path("a.txt") + "', '" + path("b.txt") + "', @TRUE)", 3473}});
    EXPECT_FALSE(exists("b.txt"));
    fails({{"IntControl(38, 1, '', 0, 0)\nFileMove('" + path("a.txt") + "', '" + path("b.txt") + "', @TRUE)", 3473}});
    EXPECT_TRUE(exists("a.txt"));
    // A file that exists but cannot be deleted.
    writeBytes("ro.txt", "R");
    SetFileAttributesA(path("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    fails({{"FileDelete('" + path("ro.txt") + "')", 1590}});
    // Puts the attribute back so the file can be deleted again later.
    SetFileAttributesA(path("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesOpsTest, MoveReplacesInOneStepAndLeavesAFileMovedOntoItself) {
    writeBytes("a.txt", "A");
    writeBytes("b.txt", "B");
    // With @FALSE there is no overwrite dialog: the existing b.txt is replaced, and a.txt is gone.
    run("r = FileMove('" + path("a.txt") + "', '" + path("b.txt") + "', @FALSE)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(readBytes("b.txt"), "A");
    // The same file by another case of its name: nothing is lost.
    run("r = FileMove('" + path("b.txt") + "', '" + path("B.TXT") + "', @FALSE)\n"
        "c = FileCopy('" + path("b.txt") + "', '" + path("B.txt") + "', @FALSE)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(readBytes("b.txt"), "A");
    // A move that fails keeps the target.
    writeBytes("t.txt", "T");
    fails({{"FileMove('" + path("none.txt") + "', '" + path("t.txt") + "', @FALSE)", 1004}});
    EXPECT_EQ(readBytes("t.txt"), "T");
}

TEST_F(FilesOpsTest, AppendAddsBytesAndRefusesAFileOntoItself) {
    writeBytes("a.txt", "one\n");
    writeBytes("b.txt", "two\n");
    // Appending onto a missing target creates it, holding just the source bytes.
    run("r = FileAppend('" + path("b.txt") + "', '" + path("a.txt") + "')\n"
        "r2 = FileAppend('" + path("b.txt") + "', '" + path("new.txt") + "')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(readBytes("a.txt"), "one\ntwo\n");
    EXPECT_EQ(readBytes("new.txt"), "two\n");
    // The same file under another case is refused, and the content from the first run stays.
    fails({{"FileAppend('" + path("a.txt") + "', '" + path("A.TXT") + "')", 1013}});
    EXPECT_EQ(readBytes("a.txt"), "one\ntwo\n");
}

TEST_F(FilesOpsTest, OverwriteAnswers) {
    if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    CreateDirectoryA(path("to").c_str(), nullptr);
    // Sources 1 and 3 are newer than their targets, 2 is older.
    for (int i = 1; i <= 3; ++i) {
        std::string n = "f" + std::to_string(i) + ".txt";
        writeBytes(n, "new" + std::to_string(i));
        writeBytes("to\\" + n, "old" + std::to_string(i));
        // Sources f1 and f3 get day 10 and f2 gets day 1, while each target gets day 5. By date,
        // "newer" therefore means the source wins for f1 and f3 and the target wins for f2.
        setDay(n, i == 2 ? 1 : 10);
        setDay("to\\" + n, 5);
    }
    // One row per answer: `want` is the three targets' contents in order f1, f2, f3, `dialogs` is
    // how many dialogs the run shows, and `error` is the run's final error.
    struct K {
        int button;  // the answer chosen on each dialog
        std::string want;
        size_t dialogs;
        int error;
    } cases[] = {
        {1102, "new1old2new3", 1, 0},  // use newer for all: asked once
        {1103, "old1new2old3", 1, 0},  // use older for all
        {1101, "new1new2new3", 1, 0},  // overwrite all
        {1004, "old1old2old3", 3, 0},  // skip each
        {1001, "new1new2new3", 3, 0},  // overwrite each
        {1104, "old1old2old3", 1, 9999},
    };
    // Every row starts from the same old targets and a new engine, so no answer from a previous
    // row carries over.
    for (const K &k : cases) {
        SCOPED_TRACE(k.button);
        for (int i = 1; i <= 3; ++i) {
            std::string n = "to\\f" + std::to_string(i) + ".txt";
            writeBytes(n, "old" + std::to_string(i));
            setDay(n, 5);
        }
        freshEngine();
        int button = k.button;
        // The policy gives the same button for every dialog of the run. The last row's button
        // stops the run with 9999 after one dialog and leaves all targets old.
        host().setAnswerPolicy([button](const vorel::DialogRecord &) { return button; });
        run("r = FileCopy('" + path("f*.txt") + "', '" + path("to") + "', @TRUE)\n");
        EXPECT_EQ(last().finalError, k.error);
        std::string got;
        for (int i = 1; i <= 3; ++i) got += readBytes("to\\f" + std::to_string(i) + ".txt");
        EXPECT_EQ(got, k.want);
        // Asserted, not expected, so the indexing of dialogs()[0] below never runs on an empty
        // list.
        ASSERT_EQ(dialogs().size(), k.dialogs);
        EXPECT_EQ(dialogs()[0].title, "Confirm File Replace");
        EXPECT_TRUE(dialogs()[0].hasButton(1102));
        EXPECT_EQ(dialogs()[0].label(1102), "Use Ne&wer All");
    }
}

TEST_F(FilesOpsTest, UnattendedOverwriteSkipsAndSaysSo) {
    // With unattended mode on, the overwrite question is answered without a dialog: the target is
    // skipped, and the question and answer come back as box-text notifications.
    host().services(VOREL_SVC_SET_UNATTENDED, "", "", 1, 0);
    writeBytes("a.txt", "new");
    writeBytes("b.txt", "old");
    run("r = FileCopy('" + path("a.txt") + "', '" + path("b.txt") + "', @TRUE)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(readBytes("b.txt"), "old");
    std::string note;
    // The notifications of the run are concatenated, so the prompt and its answer can be found
    // even when sent in pieces.
    for (const auto &n : last().notifications)
        if (n.func == VOREL_NOTE_BOX_TEXT) note += n.text;
    EXPECT_NE(note.find("Confirm File Replace: Replace file:"), std::string::npos) << note;
    EXPECT_NE(note.find("answer: Skip"), std::string::npos) << note;
}

TEST_F(FilesOpsTest, DeleteAndRenameByWildcards) {
    writeBytes("a.tmp", "");
    writeBytes("b.tmp", "");
    writeBytes("keep.tmpx", "");
    writeBytes("r.txt", "R");
    // "*.tmp" must leave "keep.tmpx". A FileDelete whose wildcard matches nothing does not stop
    // the run, since last().ok() is asserted. FileCopyAttr copies s.txt to h.txt and sets the R
    // and H attributes.
    run("d = FileDelete('" + path("*.tmp") + "')\nd2 = FileDelete('" + path("*.none") + "')\n"
        "n = FileRename('" + path("r.txt") + "', '" + path("s.txt") + "')\n"
        "a = FileCopyAttr('" + path("s.txt") + "', '" + path("h.txt") + "', @FALSE, 'RH')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_FALSE(exists("a.tmp"));
    EXPECT_FALSE(exists("b.tmp"));
    EXPECT_TRUE(exists("keep.tmpx"));
    EXPECT_EQ(readBytes("s.txt"), "R");
    DWORD attrs = GetFileAttributesA(path("h.txt").c_str());
    // Only the read-only and hidden bits are compared; other bits, such as archive, may be set on
    // the copy.
    EXPECT_EQ(attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    SetFileAttributesA(path("h.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
