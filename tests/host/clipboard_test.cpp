// The clipboard functions against the real clipboard of the display (the
// tests skip themselves without one). The test program reads and places
// data itself to check both directions.
#include "host_fixture.h"

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

class ClipboardTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (!vorel_test::haveDisplay()) GTEST_SKIP() << "no display";
    }

    // Places data of one format from the test program itself.
    static void hostPut(UINT format, const void *data, size_t size) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
        memcpy(GlobalLock(mem), data, size);
        GlobalUnlock(mem);
        EXPECT_TRUE(SetClipboardData(format, mem));
        CloseClipboard();
    }
    static std::wstring hostUnicodeText() {
        std::wstring out;
        if (!OpenClipboard(nullptr)) return L"<not open>";
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            out = static_cast<const wchar_t *>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return out;
    }
};

TEST_F(ClipboardTest, PutGetAppend) {
    ints({{"ClipPut('hello')", 1}, {"ClipHasFormat(1)", 1}, {"ClipHasFormat(13)", 1}});
    EXPECT_EQ(hostUnicodeText(), L"hello");
    strings({{"ClipGet()", "hello"},
             {"ClipGetEx(1)", "hello"},
             {"ClipGetEx(7)", "hello"},
             {"ClipGetEx(13)", "hello"}});
    ints({{"ClipAppend(' world')", 1}, {"ClipAppend(ChrHexToUnicode('00202003', 1))", 1}});  // " " and U+2003
    EXPECT_EQ(hostUnicodeText(), std::wstring(L"hello world \x2003"));
    run("w = ClipGetEx(13)\n");
    EXPECT_TRUE(var("w")->has(VK_WSTRING));
    EXPECT_EQ(wstrVar("w"), std::wstring(L"hello world \x2003"));
    ints({{"ClipPut('a' : @crlf : 'b')", 1},
          {"StrLen(ClipGet())", 4}});
    // "" empties the clipboard; appending to nothing places the text.
    ints({{"ClipPut('')", 1}, {"ClipHasFormat(1)", 0}, {"StrLen(ClipGet())", 0}, {"ClipAppend('x')", 1}});
    strings({{"ClipGet()", "x"}});
}

TEST_F(ClipboardTest, TextFromOtherPrograms) {
    hostPut(CF_TEXT, "ansi text", 10);
    strings({{"ClipGet()", "ansi text"}, {"ClipGetEx(1)", "ansi text"}});
    const wchar_t w[] = L"wide \x0433";
    hostPut(CF_UNICODETEXT, w, sizeof w);
    run("w = ClipGetEx(13)\n");
    EXPECT_EQ(wstrVar("w"), std::wstring(w));
    // A registered format is read as text up to its first zero byte.
    UINT html = RegisterClipboardFormatA("HTML Format");
    hostPut(html, "<b>x</b>\0junk", 14);
    strings({{"ClipGetEx(" + std::to_string(html) + ")", "<b>x</b>"}, {"ClipGet()", ""}});
    ints({{"ClipHasFormat(" + std::to_string(html) + ")", 1}, {"ClipHasFormat(1)", 0}});
    // A format the clipboard does not hold reads as "".
    strings({{"ClipGetEx(15)", ""}, {"ClipGetEx(49999)", ""}});
}

TEST_F(ClipboardTest, DroppedFiles) {
    // A file list: the header, then the names, each ending in a zero, and a closing zero.
    std::vector<uint8_t> drop(sizeof(DROPFILES));
    auto *df = reinterpret_cast<DROPFILES *>(drop.data());
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    for (const wchar_t *name : {L"C:\\one.txt", L"C:\\two dir\\b.txt"}) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(name);
        drop.insert(drop.end(), p, p + (wcslen(name) + 1) * sizeof(wchar_t));
    }
    drop.insert(drop.end(), {0, 0});
    hostPut(CF_HDROP, drop.data(), drop.size());
    strings({{"ClipGetEx(15)", "C:\\one.txt\tC:\\two dir\\b.txt"}});
    ints({{"ClipHasFormat(15)", 1}});
}

TEST_F(ClipboardTest, Errors) {
    fails({{"ClipGetEx(0)", 1785},
           {"ClipGetEx(-1)", 1785},
           {"ClipGetEx(65536)", 1785},
           {"ClipHasFormat(0)", 1785},
           {"ClipHasFormat(65536)", 1785},
           {"ClipGetEx(2)", 1786},   // a bitmap handle
           {"ClipGetEx(8)", 1786},   // device-independent bitmap bytes
           {"ClipGetEx(16)", 1786},  // the locale number, the format after the file list
           {"ClipGetEx(49151)", 1786}});
    ints({{"ClipHasFormat(1)", 1}, {"ClipHasFormat(65535)", 0}}, "ClipPut('t')\n");
}

}  // namespace
