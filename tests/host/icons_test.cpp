// Icon files made by the test, the icons of a system program, and copies of
// programs whose icons are replaced.
#include "host_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test writes files in the fixture's folder, hands script lines built from those names to the
// fixture's helpers with the value or error number expected, and compares files byte for byte
// where the result is a file.
class IconsTest : public HostFixture {
protected:
    // Wraps text in single quotes, so a path becomes a string literal in the generated script.
    static std::string q(const std::string &s) { return "'" + s + "'"; }

    // One image of a made-up icon: size is both width and height in pixels, bits the colour depth;
    // a size of 256 is written as 0 in the directory entry.
    struct Image {
        int size, bits;
    };
    // An icon file with one bitmap image per entry (header, pixels, mask).
    static std::string iconFile(const std::vector<Image> &images, bool bitsInEntry = true) {
        // Each image's bytes are built first, because the directory written below needs every
        // image's length to work out the offsets.
        std::vector<std::string> data;
        for (const auto &im : images) {
            BITMAPINFOHEADER bih{};
            bih.biSize = sizeof bih;
            bih.biWidth = im.size;
            // The height in an icon's bitmap header covers the colour image and the mask stacked
            // together, hence twice the size.
            bih.biHeight = im.size * 2;
            bih.biPlanes = 1;
            bih.biBitCount = (WORD)im.bits;
            // Depths of 8 or fewer carry a palette of 2^bits four-byte entries: 4 bits gives 16 *
            // 4 = 64 bytes, while 32 bits gives none.
            int palette = im.bits <= 8 ? (1 << im.bits) * 4 : 0;
            // Rows are padded to whole four-byte units; for 32 pixels at 4 bits, row = ((128 + 31)
            // / 32) * 4 = 16, and a one-bit mask 16 pixels wide takes ((16 + 31) / 32) * 4 = 4
            // bytes per row.
            int row = ((im.size * im.bits + 31) / 32) * 4, mask = ((im.size + 31) / 32) * 4;
            std::string d(reinterpret_cast<const char *>(&bih), sizeof bih);
            // Pixels and mask are one filler byte, since only bytes and sizes are compared; for
            // {16, 32} the image is 40 + 0 + 64 * 16 + 4 * 16 = 1128 bytes.
            d += std::string((size_t)(palette + row * im.size + mask * im.size), '\x5A');
            data.push_back(d);
        }
        std::string out;
        auto word = [&](uint16_t v) { out.append(reinterpret_cast<const char *>(&v), 2); };
        auto dword = [&](uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
        word(0);
        word(1);
        word((uint16_t)images.size());
        // The first image follows the 6-byte header and one 16-byte entry per image, so three
        // images put it at 54.
        uint32_t offset = (uint32_t)(6 + 16 * images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            // Width and height take one byte each, so 256 is stored as 0.
            out += (char)(images[i].size == 256 ? 0 : images[i].size);
            out += (char)(images[i].size == 256 ? 0 : images[i].size);
            // The colour count is 2^bits below 8 bits and 0 otherwise, so 4 bits gives 16.
            out += (char)(images[i].bits < 8 ? 1 << images[i].bits : 0);
            out += '\0';
            word(1);
            // With bitsInEntry false this field is 0, leaving the bitmap header as the only place
            // the depth can be read.
            word(bitsInEntry ? (uint16_t)images[i].bits : 0);
            dword((uint32_t)data[i].size());
            dword(offset);
            offset += (uint32_t)data[i].size();
        }
        for (const auto &d : data) out += d;
        return out;
    }

    static std::string systemProgram(const char *name) {
        char dir[MAX_PATH];
        GetSystemDirectoryA(dir, MAX_PATH);
        return std::string(dir) + "\\" + name;
    }
    // The folder of the running test program with its trailing backslash, found by cutting the
    // module path after its last backslash.
    static std::string binFolder() {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string s = self;
        return s.substr(0, s.find_last_of('\\') + 1);
    }
    // EnumResourceNamesA callback: p carries the output vector, a numbered group adds its number
    // and a named one adds -1; returning TRUE keeps the listing going.
    static BOOL CALLBACK collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR p) {
        reinterpret_cast<std::vector<int> *>(p)->push_back(IS_INTRESOURCE(name) ? (int)(UINT_PTR)name : -1);
        return TRUE;
    }
    // The resource numbers of a program's icon groups, as the system lists them.
    static std::vector<int> groups(const std::string &file) {
        std::vector<int> out;
        // Loading as a data file reads resources without running the program; a file that does not
        // load gives an empty list.
        HMODULE m = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!m) return out;
        // 14 is the resource type number of icon groups (RT_GROUP_ICON).
        EnumResourceNamesA(m, MAKEINTRESOURCEA(14), collect, reinterpret_cast<LONG_PTR>(&out));
        FreeLibrary(m);
        return out;
    }
};

TEST_F(IconsTest, IconFilesAreReadAndWrittenExactly) {
    std::string ico = iconFile({{16, 32}, {32, 4}, {256, 8}});
    writeBytes("two.ico", ico);
    writeBytes("nobits.ico", iconFile({{48, 24}}, false));
    std::string f = q(path("two.ico"));
    // On an icon file IconInfo with 0 counts one group, and IconExtract returns how many images it
    // wrote, here 3.
    ints({{"IconInfo(" + f + ", 0)", 1},
          {"IconExtract(" + f + ", " + q(path("copy.ico")) + ", 0)", 3},
          {"IconExtract(ChrStringToUnicode(" + f + "), " + q(path("copy2.ico")) + ", 0)", 3}});
    EXPECT_EQ(readBytes("copy.ico"), ico);
    EXPECT_EQ(readBytes("copy2.ico"), ico);
    // With 1, IconInfo lists width, height and depth per image, tab-separated; the 256 stored as 0
    // reads back as 256.
    strings({{"IconInfo(" + f + ", 1)", "16 16 32\t32 32 4\t256 256 8"},
             {"IconInfo(" + q(path("nobits.ico")) + ", 1)", "48 48 24"}});  // depth from the bitmap header
    // A group past the only one gives 1868 for both functions, yet IconInfo with -1 gives 1824; a
    // destination that cannot be created, in a missing folder or with an empty name, gives 1869.
    fails({{"IconInfo(" + f + ", 2)", 1868},
           {"IconInfo(" + f + ", -1)", 1824},
           {"IconExtract(" + f + ", " + q(path("x.ico")) + ", 1)", 1868},
           {"IconExtract(" + f + ", " + q(path("x.ico")) + ", -1)", 1868},
           {"IconExtract(" + f + ", " + q(path("no\\such\\x.ico")) + ", 0)", 1869},
           {"IconExtract(" + f + ", '', 0)", 1869}});
}

TEST_F(IconsTest, DamagedAndForeignFilesAreRefused) {
    std::string ico = iconFile({{16, 32}});
    writeBytes("text.txt", "just text");
    writeBytes("cut.ico", ico.substr(0, ico.size() - 1));   // image runs past the end
    writeBytes("head.ico", ico.substr(0, 20));              // entry cut short
    std::string zero = ico;
    zero[4] = 0;  // no images
    writeBytes("zero.ico", zero);
    std::string inside = ico;
    uint32_t early = 10;  // an image that would overlap the entries
    // The first entry starts at byte 6 and its offset field lies 12 bytes into it; pointing it at
    // 10 puts the image inside the directory.
    memcpy(&inside[6 + 12], &early, 4);
    writeBytes("inside.ico", inside);
    std::vector<ErrCase> bad;
    // Every damaged, foreign or missing file, and an empty name, gives the same 1867.
    for (const char *name : {"text.txt", "cut.ico", "head.ico", "zero.ico", "inside.ico", "missing.ico"})
        bad.push_back({"IconInfo(" + q(path(name)) + ", 0)", 1867});
    bad.push_back({"IconInfo('', 0)", 1867});
    bad.push_back({"IconExtract(" + q(path("cut.ico")) + ", " + q(path("x.ico")) + ", 0)", 1867});
    fails(bad);
    // A refused extraction must leave no destination file.
    EXPECT_EQ(GetFileAttributesA(path("x.ico").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(IconsTest, ProgramIconsByPositionAndByNumber) {
    std::string program = systemProgram("notepad.exe");
    std::vector<int> ids = groups(program);
    ASSERT_FALSE(ids.empty()) << program;
    std::string p = q(program);
    // On a program, IconInfo with 0 counts icon groups as the system lists them; pipe_peer.exe
    // from the test program's folder has none.
    ints({{"IconInfo(" + p + ", 0)", (int32_t)ids.size()},
          {"IconInfo(" + q(binFolder() + "pipe_peer.exe") + ", 0)", 0}});
    // Position 0 and the negated resource number of the first listed group must give identical
    // files, so positions follow the system's listing order.
    run("n = IconExtract(" + p + ", " + q(path("first.ico")) + ", 0)\n"
        "m = IconExtract(" + p + ", " + q(path("byid.ico")) + ", -" + std::to_string(ids[0]) + ")\n"
        "a = IconInfo(" + p + ", 1)\nb = IconInfo(" + q(path("first.ico")) + ", 1)\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    EXPECT_GE(intVar("n"), 1);
    EXPECT_EQ(readBytes("first.ico"), readBytes("byid.ico"));
    // IconInfo of the program with 1 matches that of the file extracted from position 0, so
    // IconInfo counts groups from 1 where IconExtract counts positions from 0.
    EXPECT_EQ(strVar("a"), strVar("b"));
    EXPECT_FALSE(strVar("a").empty());
    // ids.size() is one past the last position for IconExtract and ids.size() + 1 one past the
    // last group for IconInfo; both give 1868.
    fails({{"IconExtract(" + p + ", " + q(path("x.ico")) + ", " + std::to_string(ids.size()) + ")", 1868},
           {"IconInfo(" + p + ", " + std::to_string(ids.size() + 1) + ")", 1868}});
}

TEST_F(IconsTest, IconReplaceRewritesACopyOfAProgram) {
    std::string ico = iconFile({{16, 32}, {32, 4}});
    writeBytes("new.ico", ico);
    std::string copy = path("np.exe"), bare = path("bare.exe");
    ASSERT_TRUE(CopyFileA(systemProgram("notepad.exe").c_str(), copy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((binFolder() + "pipe_peer.exe").c_str(), bare.c_str(), FALSE));
    size_t before = groups(copy).size();
    // Without an index the group at position 0 is replaced, since extracting position 0 afterwards
    // returns the new file byte for byte, and the group count stays at before.
    ints({{"IconReplace(" + q(copy) + ", " + q(path("new.ico")) + ")", 1},
          {"IconInfo(" + q(copy) + ", 0)", (int32_t)before},
          // A program without icons gets one.
          {"IconReplace(" + q(bare) + ", " + q(path("new.ico")) + ", 0)", 1},
          {"IconInfo(" + q(bare) + ", 0)", 1},
          {"IconExtract(" + q(copy) + ", " + q(path("back.ico")) + ", 0)", 2}});
    strings({{"IconInfo(" + q(copy) + ", 1)", "16 16 32\t32 32 4"}, {"IconInfo(" + q(bare) + ", 1)", "16 16 32\t32 32 4"}});
    EXPECT_EQ(readBytes("back.ico"), ico);
    // The icon of another program serves as the new icon too.
    ints({{"IconReplace(" + q(bare) + ", " + q(copy) + ", 0)", 1}});
    strings({{"IconInfo(" + q(bare) + ", 1)", "16 16 32\t32 32 4"}});

    writeBytes("text.txt", "just text");
    std::string readOnly = path("ro.exe");
    ASSERT_TRUE(CopyFileA(copy.c_str(), readOnly.c_str(), FALSE));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    // A target that is not a program, a source that is no icon and a missing target give 1867; an
    // index equal to the group count gives 1868, also for bare with its single group; a read-only
    // target gives 1869.
    fails({{"IconReplace(" + q(path("new.ico")) + ", " + q(path("new.ico")) + ")", 1867},  // not a program
           {"IconReplace(" + q(copy) + ", " + q(path("text.txt")) + ")", 1867},
           {"IconReplace(" + q(path("missing.exe")) + ", " + q(path("new.ico")) + ")", 1867},
           {"IconReplace(" + q(copy) + ", " + q(path("new.ico")) + ", " + std::to_string(before) + ")", 1868},
           {"IconReplace(" + q(bare) + ", " + q(path("new.ico")) + ", 1)", 1868},
           {"IconReplace(" + q(readOnly) + ", " + q(path("new.ico")) + ")", 1869}});
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A program another handle keeps from being written.
    HANDLE held = CreateFileA(readOnly.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The handle shares only reading, so opening the file for writing is denied: 1869 while it is
    // open, success once it is closed.
    fails({{"IconReplace(" + q(readOnly) + ", " + q(path("new.ico")) + ")", 1869}});
    CloseHandle(held);
    ints({{"IconReplace(" + q(readOnly) + ", " + q(path("new.ico")) + ")", 1}});
}

// The expected value follows the window tree: 1 only when Progman holds a SHELLDLL_DefView that
// holds a SysListView32, so the test suits either kind of desktop.
TEST_F(IconsTest, IconArrangeReportsWhetherTheDesktopHasAnIconView) {
    HWND shell = FindWindowA("Progman", nullptr);
    HWND view = shell ? FindWindowExA(shell, nullptr, "SHELLDLL_DefView", nullptr) : nullptr;
    ints({{"IconArrange()", view && FindWindowExA(view, nullptr, "SysListView32", nullptr) ? 1 : 0}});
}

}  // namespace
