// The registry functions against the real registry, inside a key of each
// test's own under HKEY_CURRENT_USER: the value notation, every value type
// both ways, the error of each function, key trees, views, hives, remote
// connections and application paths.
#include "host_fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// One row of an expect() table: a script expression, which may use k for the sandbox key, and the
// text its result must equal. Integer results are compared through their decimal form, so "1"
// matches the integer 1.
struct Expect {
    std::string expr;   // an expression; "k" is the test's key
    std::string want;   // its value as text
};

// Reaches the sandbox key two ways: from scripts through prelude(), and natively through native().
// Values written one way can then be checked the other way. Every native handle is kept in keys_
// until TearDown closes it.
class RegistryTest : public HostFixture {
protected:
    // Every script starts by opening the sandbox key into the script variable k, so table
    // expressions can address paths relative to it.
    std::string prelude() { return "k = RegOpenKey(@REGCURRENT, \"" + sandboxKey() + "\")\n"; }

    // Creates the sandbox key, or a subkey of it, with full access, or opens it if it already
    // exists. The handle is recorded for TearDown. The result of the create call is not checked,
    // so on failure h stays nullptr; it is still recorded, and TearDown passes over it.
    HKEY native(const std::string &sub = "") {
        HKEY h = nullptr;
        // An empty sub names the sandbox key itself; for example, "Sub\\C" gives the sandbox path
        // followed by "\\Sub\\C".
        std::string path = sandboxKey() + (sub.empty() ? "" : "\\" + sub);
        RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        // Each call opens a new handle, even for a path already opened, so keys_ may hold several
        // handles to one key.
        keys_.push_back(h);
        return h;
    }
    // Writes a value with an exact type and byte count, bypassing the engine, so scripts meet data
    // they could not write themselves. A failed ASSERT_EQ here leaves only this helper, not the
    // calling test.
    void setRaw(const std::string &name, DWORD type, const void *data, DWORD size) {
        ASSERT_EQ(RegSetValueExA(native(), name.c_str(), 0, type, static_cast<const BYTE *>(data), size), 0);
    }
    // Sizes are in bytes, not characters: L"abc" with size 6 stores three UTF-16 units and no
    // terminator.
    void setRawW(const wchar_t *name, DWORD type, const void *data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(native(), name, 0, type, static_cast<const BYTE *>(data), size), 0);
    }
    // Returns the stored bytes of a value as they are, so tests can check the exact UTF-16 layout
    // the engine wrote. Any failing query gives "<missing>", including a missing key or value, and
    // data larger than the 8192-byte buffer.
    std::string rawData(const std::string &sub, const std::string &name, DWORD *type = nullptr) {
        BYTE buf[8192];
        DWORD size = sizeof buf, t = 0;
        // The name is widened byte by byte, so only plain ASCII names map to the intended wide
        // name.
        if (RegQueryValueExW(native(sub), std::wstring(name.begin(), name.end()).c_str(), nullptr, &t, buf, &size))
            return "<missing>";
        // The type is written only when the query succeeded.
        if (type) *type = t;
        return std::string(reinterpret_cast<char *>(buf), size);
    }

    // Every expression of the table in one run, each compared as text.
    void expect(const std::vector<Expect> &cases, const std::string &setup = "") {
        // The setup text comes after the prelude, so it can already use k.
        std::string script = prelude() + setup;
        // Each result goes to its own variable, x0, x1 and so on, so the whole table runs in one
        // script and is read back by index afterwards.
        for (size_t i = 0; i < cases.size(); ++i)
            script += "x" + std::to_string(i) + " = " + cases[i].expr + "\n";
        run(script);
        // Any runtime error stops the whole table; the script is printed so the failing expression
        // can be found.
        ASSERT_EQ(last().finalError, 0) << script;
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].expr);
            auto v = var("x" + std::to_string(i));
            ASSERT_TRUE(v);
            // Integers are turned into decimal text; any other result is read as a string.
            std::string got = v->has(VK_INT) ? std::to_string(v->i) : strVar("x" + std::to_string(i));
            EXPECT_EQ(got, cases[i].want);
        }
    }

    // Each script, after the sandbox prelude, ends with its error.
    void fails(const std::vector<ErrCase> &cases, const std::string &setup = "") {
        // Prefixes each error case with the prelude and setup, so every case can use k.
        HostFixture::fails(cases, prelude() + setup);
    }

    // Closes every handle opened through native() before the base fixture's own teardown runs.
    void TearDown() override {
        for (HKEY h : keys_)
            if (h) RegCloseKey(h);
        keys_.clear();
        HostFixture::TearDown();
    }

    std::vector<HKEY> keys_;
};

// A path is a chain of subkeys with an optional bracketed value name. With no brackets, or empty
// brackets, it means the key's default value; '' means the default value of k itself. A trailing
// backslash before the brackets addresses the same value as 'Sub\\C[V]'. Setting a value creates
// any missing subkeys.
TEST_F(RegistryTest, NotationAddressesSubkeysAndValues) {
    expect({
               {"RegSetValue(k, 'Sub\\A[Name]', 'one')", "1"},
               {"RegSetValue(k, '[Top]', 'two')", "1"},
               {"RegSetValue(k, 'Sub\\B', 'three')", "1"},
               {"RegSetValue(k, 'Sub\\C\\[V]', 'four')", "1"},
               {"RegSetValue(k, '', 'five')", "1"},
               {"RegQueryValue(k, 'Sub\\A[Name]')", "one"},
               {"RegQueryValue(k, '[Top]')", "two"},
               {"RegQueryValue(k, 'Sub\\B')", "three"},
               {"RegQueryValue(k, 'Sub\\B[]')", "three"},
               {"RegQueryValue(k, 'Sub\\C[V]')", "four"},
               {"RegQueryValue(k, '')", "five"},
           });
    // Four UTF-16 units plus the terminator, two bytes each: (4 + 1) * 2 = 10.
    EXPECT_EQ(rawData("Sub\\C", "V").size(), 10u);  // "four" and its terminator in UTF-16
    EXPECT_EQ(rawData("Sub\\A", "Name"), std::string("o\0n\0e\0\0\0", 8));
}

// The setters return 1. With flag 1, RegQueryDword gives uppercase hex without a prefix, and
// RegSetDword parses hex input. '-1' wraps to 4294967295. Binary text accepts several spaces
// between pairs but gives back single spaces. A trailing separator adds no empty item to a
// multi-string, but a doubled one keeps an empty item. The type numbers are the standard registry
// type constants.
TEST_F(RegistryTest, ValueTypesRoundTrip) {
    expect({
               {"RegSetDword(k, '[D]', '255')", "1"},
               {"RegQueryDword(k, '[D]')", "255"},
               {"RegQueryDword(k, '[D]', 1)", "FF"},
               {"RegQueryValue(k, '[D]')", "255"},
               {"RegSetDword(k, '[H]', 'ff', 1)", "1"},
               {"RegQueryDword(k, '[H]')", "255"},
               {"RegSetDword(k, '[N]', '-1')", "1"},
               {"RegQueryDword(k, '[N]')", "4294967295"},
               {"RegSetDword(k, '[Max]', '4294967295')", "1"},
               {"RegQueryDword(k, '[Max]', 1)", "FFFFFFFF"},
               {"RegSetBin(k, '[B]', '0A  FF')", "1"},
               {"RegQueryBin(k, '[B]')", "0A FF"},
               {"RegSetBin(k, '[Empty]', '')", "1"},
               {"RegQueryBin(k, '[Empty]')", ""},
               {"RegEntryType(k, '[Empty]')", "3"},
               {"RegSetQword(k, '[Q]', '01 02 03 04 05 06 07 F8')", "1"},
               {"RegQueryQword(k, '[Q]')", "01 02 03 04 05 06 07 F8"},
               {"RegSetMulSz(k, '[M]', 'a|b|', '|')", "1"},
               {"RegQueryMulSz(k, '[M]', '|')", "a|b"},
               {"RegSetMulSz(k, '[M2]', 'a||b', '|')", "1"},
               {"RegQueryMulSz(k, '[M2]', ',')", "a,,b"},
               {"RegSetExpSz(k, '[E]', 'x')", "1"},
               {"RegQueryExpSz(k, '[E]')", "x"},
               {"RegQueryStr(k, '[E]')", "x"},
               {"RegSetValue(k, '[S]', 'text')", "1"},
               {"RegQueryStr(k, '[S]')", "text"},
               {"RegEntryType(k, '[S]')", "1"},
               {"RegEntryType(k, '[E]')", "2"},
               {"RegEntryType(k, '[D]')", "4"},
               {"RegEntryType(k, '[M]')", "7"},
               {"RegEntryType(k, '[Q]')", "11"},
           });
    // 'a|b|' is stored as a, terminator, b, terminator, end of list: 5 units, 10 bytes.
    EXPECT_EQ(rawData("", "M"), std::string("a\0\0\0b\0\0\0\0\0", 10));
    // The empty item is kept as its own terminator: a 0 0 b 0 0 is 6 units, 12 bytes.
    EXPECT_EQ(rawData("", "M2"), std::string("a\0\0\0\0\0b\0\0\0\0\0", 12));
}

// RegSetEx and RegQueryEx take the type number last and a separator third. The separator matters
// only for type 7; ';' splits on writing and '/' joins on reading.
TEST_F(RegistryTest, QueryExAndSetExByType) {
    expect({
               {"RegSetEx(k, '[S]', 'str', '', 1)", "1"},
               {"RegSetEx(k, '[E]', 'exp', '', 2)", "1"},
               {"RegSetEx(k, '[B]', '01 02', '', 3)", "1"},
               {"RegSetEx(k, '[D]', '42', '', 4)", "1"},
               {"RegSetEx(k, '[M]', 'x;y', ';', 7)", "1"},
               {"RegSetEx(k, '[Q]', '00 00 00 00 00 00 00 01', '', 11)", "1"},
               {"RegQueryEx(k, '[S]', '', 1)", "str"},
               {"RegQueryEx(k, '[E]', '', 2)", "exp"},
               {"RegQueryEx(k, '[B]', '', 3)", "01 02"},
               {"RegQueryEx(k, '[D]', '', 4)", "42"},
               {"RegQueryEx(k, '[M]', '/', 7)", "x/y"},
               {"RegQueryEx(k, '[Q]', '', 11)", "00 00 00 00 00 00 00 01"},
           });
}

// The value is written raw, with %WINDIR% unexpanded. The expected text is expanded on this
// machine, so the test holds wherever Windows is installed.
TEST_F(RegistryTest, ExpandableStringsExpandOnlyInRegQueryStr) {
    wchar_t data[] = L"%WINDIR%\\x";
    setRawW(L"E", REG_EXPAND_SZ, data, sizeof data);
    char want[MAX_PATH];
    ExpandEnvironmentStringsA("%WINDIR%\\x", want, sizeof want);
    // RegQueryExpSz returns the raw text: "%WINDIR%\x" is 10 characters.
    expect({{"RegQueryStr(k, '[E]')", want}, {"StrLen(RegQueryExpSz(k, '[E]'))", "10"}});
}

// Values of each type are written raw, so each query below meets a type it does not accept. The
// table then checks every kind of failure: malformed hex and number text, an empty or
// two-character separator, a quad-word of other than eight bytes, an unclosed bracket, unknown
// type numbers and out-of-range flags.
TEST_F(RegistryTest, EveryErrorOfValues) {
    wchar_t e[] = L"x";
    setRawW(L"E", REG_EXPAND_SZ, e, sizeof e);
    setRaw("B", REG_BINARY, "\1", 1);
    setRaw("M", REG_MULTI_SZ, "a\0\0", 3);
    setRaw("Q", REG_QWORD, "2147483632678", 8);
    setRaw("None", REG_NONE, "", 0);
    setRaw("S", REG_SZ, "s", 2);
    DWORD one = 1;
    setRaw("D", REG_DWORD, &one, 4);
    fails({
        {"RegQueryValue(k, '[E]')", 1488},
        {"RegQueryValue(k, '[B]')", 1453},
        {"RegQueryValue(k, '[M]')", 1489},
        {"RegQueryValue(k, '[Q]')", 1742},
        {"RegQueryValue(k, '[None]')", 1490},
        {"RegQueryStr(k, '[D]')", 1645},
        {"RegQueryExpSz(k, '[S]')", 1483},
        {"RegQueryBin(k, '[S]')", 1454},
        {"RegQueryDword(k, '[S]')", 1456},
        {"RegQueryQword(k, '[S]')", 1741},
        {"RegQueryMulSz(k, '[S]', '|')", 1484},
        {"RegQueryMulSz(k, '[M]', '')", 1487},
        {"RegQueryMulSz(k, '[M]', '||')", 1487},
        {"RegSetMulSz(k, '[M]', 'a', 'ab')", 1487},
        {"RegQueryEx(k, '[S]', '', 5)", 1492},
        {"RegSetEx(k, '[S]', 'x', '', 5)", 1493},
        {"RegQueryValue(k, '[Missing]')", 1233},
        {"RegQueryValue(k, 'NoSuchKey[x]')", 1452},
        {"RegQueryValue(k, 'Sub[x')", 1402},
        {"RegQueryValue(k, '[')", 1402},
        {"RegSetBin(k, '[B]', '0A 1')", 1457},
        {"RegSetBin(k, '[B]', '0A1')", 1457},
        {"RegSetBin(k, '[B]', '0G')", 1457},
        {"RegSetDword(k, '[D]', '12x')", 1459},
        {"RegSetDword(k, '[D]', '4294967296')", 1459},
        {"RegSetDword(k, '[D]', '')", 1459},
        {"RegSetDword(k, '[D]', '21474836326789', 1)", 1459},
        {"RegSetQword(k, '[Q]', '01 02 03 04 05 06 07')", 1743},
        {"RegSetQword(k, '[Q]', '01 02 03 04 05 06 07 08 09')", 1743},
        {"RegEntryType(k, '[Missing]')", 1494},
        {"RegEntryType(k, 'NoSuchKey[x]')", 1494},
        {"RegDelValue(k, 'NoSuchKey[x]')", 1452},
        {"RegSetValue(2147483632, 'Sub[x]', 'v')", 1452},
        {"RegSetValue(2147483632, '[x]', 'v')", 1232},
        {"RegQueryValue(k, '[S]', 16)", 1822},
        {"RegQueryDword(k, '[D]', 3)", 1822},
    });
}

// The loop appends 205 pieces of ten characters, so sub is 2050 characters long.
TEST_F(RegistryTest, LimitsOfSubkeyAndValueName) {
    // Texts longer than a script line are built by the script.
    const std::string build =
        "sub = ''\nFor i = 1 to 205\n sub = StrCat(sub, 'abcdefghi\\')\nNext\n"
        "name = StrFill('n', 2050)\n";
    // A subkey of 2050 characters is taken (and not found); one more is refused.
    fails({
        {"RegQueryValue(k, StrCat(sub, '[x]'))", 1452},
        {"RegQueryValue(k, StrCat(sub, 'a[x]'))", 1460},
        {"RegSetValue(k, StrCat('[', name, 'n]'), 'v')", 1402},
    }, build);
    // The longer name wrote nothing (no value under the cut name); the
    // longest one stores the value under its whole name.
    std::string name(2050, 'n');
    // The refused 2051-character name wrote nothing, not even under its first 2050 characters.
    EXPECT_EQ(rawData("", name), "<missing>");
    expect({{"StrLen(sub)", "2050"},
            {"RegSetValue(k, StrCat('[', name, ']'), 'v')", "1"},
            {"RegQueryValue(k, StrCat('[', name, ']'))", "v"}}, build);
    // "v" stored as UTF-16 with its terminator: 4 bytes.
    EXPECT_EQ(rawData("", name), std::string("v\0\0\0", 4));
}

// Raw data breaks the usual layout here: missing terminators, an odd byte count whose half unit is
// dropped, an empty item inside a multi-string, and a multi-string holding only the list end,
// which reads as "".
TEST_F(RegistryTest, StringsWithoutTerminatorsAndMultiStringsWithEmptyItems) {
    setRawW(L"S", REG_SZ, L"abc", 6);                 // no terminator
    setRawW(L"Odd", REG_SZ, L"abc", 7);               // and half a unit more
    setRawW(L"M", REG_MULTI_SZ, L"a\0b", 6);          // no terminators at all
    setRawW(L"M2", REG_MULTI_SZ, L"a\0\0b\0", 12);    // an empty item
    setRawW(L"M3", REG_MULTI_SZ, L"\0", 2);           // no items
    setRawW(L"E", REG_EXPAND_SZ, L"xy", 4);
    expect({
        {"RegQueryValue(k, '[S]')", "abc"},
        {"RegQueryStr(k, '[Odd]')", "abc"},
        {"RegQueryMulSz(k, '[M]', '|')", "a|b"},
        {"RegQueryMulSz(k, '[M2]', '|')", "a||b"},
        {"RegQueryMulSz(k, '[M3]', '|')", ""},
        {"RegQueryExpSz(k, '[E]')", "xy"},
    });
}

// 5000 bytes shown as hex pairs joined by single spaces give 5000 * 3 - 1 = 14999 characters.
// Position 14992, counted from 1, starts byte (14992 - 1) / 3 = 4997, and 4997 mod 256 = 133 =
// 0x85.
TEST_F(RegistryTest, LargeValuesAreWrittenWhole) {
    std::vector<BYTE> big(5000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i);
    setRaw("Big", REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
    std::wstring text(20000, L'z');
    // 20000 units plus the terminator make 40002 bytes, far more than a small first read would
    // hold.
    setRawW(L"Text", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
    expect({
        {"StrLen(RegQueryBin(k, '[Big]'))", std::to_string(5000 * 3 - 1)},
        {"StrSub(RegQueryBin(k, '[Big]'), 14992, 8)", "85 86 87"},
        {"StrLen(RegQueryValue(k, '[Text]'))", "20000"},
    });
}

// If a read sizes the short version and then meets the long one, it must try again rather than
// return a cut or mixed text. bad counts every read whose length is neither version.
TEST_F(RegistryTest, ValueThatGrowsBetweenSizeQueryAndRead) {
    // Another thread rewrites the value, short and long by turns, while the
    // script reads it: every read gives one whole version.
    std::wstring small(10, L's'), large(30000, L'l');
    // Atomic, so the writer thread sees the store made by the test thread.
    std::atomic<bool> stop{false};
    std::string key = sandboxKey();
    std::thread writer([&] {
        HKEY h;
        // The writer opens its own handle with only KEY_SET_VALUE access; the results of the calls
        // are not checked.
        RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &h);
        for (unsigned i = 0; !stop; ++i) {
            // Odd rounds write the 30000-unit text, even rounds the 10-unit one.
            const std::wstring &s = i & 1 ? large : small;
            RegSetValueExW(h, L"V", 0, REG_SZ, reinterpret_cast<const BYTE *>(s.c_str()),
                           static_cast<DWORD>((s.size() + 1) * 2));
        }
        RegCloseKey(h);
    });
    run(prelude() +
        "bad = 0\nFor i = 1 to 300\n n = StrLen(RegQueryValue(k, '[V]'))\n If n != 10 && n != 30000 Then bad = bad + 1\nNext\n");
    // The writer is stopped and joined before any check, so it is no longer writing when the test
    // ends.
    stop = true;
    writer.join();
    EXPECT_EQ(last().finalError, 0);
    EXPECT_EQ(intVar("bad"), 0);
}

// Subkey names are listed tab-separated. RegQueryKey gives "" for an index outside the list at
// either end. RegQueryItem lists only named values: the default value set by 'R' is not in the
// list, and k has none. Deleting a value a second time returns 0 rather than failing. The access
// and view arguments of RegOpenKeyEx accept words or decimal numbers.
TEST_F(RegistryTest, KeysOpenCreateCloseAndList) {
    expect({
        {"RegCloseKey(RegCreateKey(k, 'P\\Q'))", "1"},
        {"RegCloseKey(RegCreateKey(k, 'R'))", "1"},
        {"RegSetValue(k, 'R[v1]', '1') + RegSetValue(k, 'R[v2]', '2') + RegSetValue(k, 'R', 'd')", "3"},
        {"RegQueryKeys(k)", "P\tR"},
        {"RegQueryKey(k, 0)", "P"},
        {"RegQueryKey(k, 1)", "R"},
        {"RegQueryKey(k, 2)", ""},
        {"RegQueryKey(k, -1)", ""},
        {"RegQueryItem(k, 'R')", "v1\tv2"},
        {"RegQueryItem(k, '')", ""},
        {"RegExistKey(k, 'P\\Q')", "1"},
        {"RegExistKey(k, 'P\\Z')", "0"},
        {"RegExistValue(k, 'R[v1]')", "1"},
        {"RegExistValue(k, 'R[v3]')", "0"},
        {"RegExistValue(k, 'Nope[v3]')", "0"},
        {"RegDelValue(k, 'R[v1]')", "1"},
        {"RegDelValue(k, 'R[v1]')", "0"},
        {"RegQueryKeys(RegOpenKeyEx(k, 'P', 'read', '', 0))", "Q"},
        {"RegQueryKeys(RegOpenKeyEx(k, 'P', '131097', '32', 0))", "Q"},
        {"RegQueryKeys(RegOpenKey(k, 'P', 64))", "Q"},
        {"RegOpenFlags(32)", "2"},
        {"RegOpenFlags(0)", "32"},
        {"RegOpenFlags(1)", "2"},
        {"StrLen(RegQueryKeyLastWriteTime(k, 'P'))", "19"},
    });
    // Each failure has its own error: opening a missing key, an unknown access word, a view text
    // that is not a number or not accepted, a bad flag, and a write through a handle opened only
    // for reading.
    fails({
        {"RegOpenKey(k, 'Missing')", 1158},
        {"RegOpenKeyEx(k, 'Missing', 'READ', '', 0)", 1158},
        {"RegCreateKey(2147483632, 'X')", 1159},
        {"RegCloseKey(2147483632)", 1231},
        {"RegOpenKeyEx(k, 'P', 'readonly', '', 0)", 1621},
        {"RegOpenKeyEx(k, 'P', 'READ', 'x', 0)", 1822},
        {"RegOpenKeyEx(k, 'P', 'READ', '16', 0)", 1822},
        {"RegOpenKey(k, 'P', 1)", 1822},
        {"RegOpenFlags(3)", 1822},
        {"RegQueryItem(k, 'Missing')", 1451},
        {"RegQueryKeys(2147483632)", 1451},
        {"RegQueryKeyLastWriteTime(k, 'Missing')", 1762},
        {"h = RegOpenKeyEx(k, 'P', 'READ', '', 0)\nRegSetValue(h, '[x]', 'v')", 1232},
    });
}

// A delete removes a whole tree of nested keys and values. An empty or blank name is refused
// rather than taken as k itself.
TEST_F(RegistryTest, DeleteKeyRemovesTheTreeAndRecordsFailures) {
    expect({
        {"RegSetValue(k, 'T\\A\\B\\C[v]', '1') + RegSetValue(k, 'T\\A2', '1')", "2"},
        {"RegDeleteKey(k, 'T')", "1"},
        {"RegExistKey(k, 'T')", "0"},
    });
    fails({{"RegDeleteKey(k, '')", 1566}, {"RegDeleteKey(k, '  ')", 1566}, {"RegDeleteKey(k, 'Missing')", 1229}});
    // A system failure is written to the settings file.
    char file[MAX_PATH];
    // The engine records system failures in its settings file under %APPDATA%; the test reads it
    // back with the profile API.
    ExpandEnvironmentStringsA("%APPDATA%\\Skelter\\Settings\\ZOBBATCH.INI", file, sizeof file);
    char got[128] = "";
    // The recorded value is the system code followed by the function name in parentheses.
    GetPrivateProfileStringA("vorelrt", "LastError", "", got, sizeof got, file);
    EXPECT_EQ(std::string(got), "2 (RegDeleteKey)");
}

TEST_F(RegistryTest, DeleteKeyStopsAtASubkeyItCannotDelete) {
    // A subkey whose security grants nothing cannot be opened, so its tree
    // cannot be deleted: the walk ends with the error instead of taking the
    // same first subkey again and again.
    HKEY locked = native("T\\Locked");
    SECURITY_DESCRIPTOR sd;
    // A DACL with no entries grants no access to anyone, unlike a null DACL, which grants all.
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ACL acl;
    InitializeAcl(&acl, sizeof acl, ACL_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, &acl, FALSE);
    ASSERT_EQ(RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, &sd), 0);
    HKEY probe;
    // If the key still opens for reading, the system ignores key security and the test cannot get
    // the error, so it is skipped.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (sandboxKey() + "\\T\\Locked").c_str(), 0, KEY_READ, &probe) == 0) {
        RegCloseKey(probe);
        GTEST_SKIP() << "the system does not check key security";
    }
    fails({{"RegDeleteKey(k, 'T')", 1229}});
}

TEST_F(RegistryTest, HiveSavedAndLoadedBack) {
    // Save a tree of the sandbox as a hive file, then load it elsewhere.
    HANDLE token;
    // Saving and loading hives needs the backup and restore privileges enabled in the process
    // token. The results are not checked; a missing privilege shows up in the assertions that
    // follow.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    for (const char *p : {"SeBackupPrivilege", "SeRestorePrivilege"}) {
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        LookupPrivilegeValueA(nullptr, p, &tp.Privileges[0].Luid);
        AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    }
    CloseHandle(token);
    HKEY src = native("Saved");
    // Six bytes: "hello" and its terminator.
    RegSetValueExA(src, "v", 0, REG_SZ, reinterpret_cast<const BYTE *>("hello"), 6);
    std::string file = tempDir() + "hive.dat", junk = tempDir() + "junk.dat";
    ASSERT_EQ(RegSaveKeyA(src, file.c_str(), nullptr), 0);
    HANDLE h = CreateFileA(junk.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put;
    // The 33 bytes of plain text give a file that exists but is not a hive.
    WriteFile(h, "not a hive at all, just some text", 33, &put, nullptr);
    CloseHandle(h);
    // The process id makes the mount name differ between runs that share the machine.
    std::string mount = "VorelHive" + std::to_string(GetCurrentProcessId());
    expect({
        {"RegLoadHive(@REGMACHINE, '" + mount + "', '" + file + "')", "1"},
        {"RegQueryValue(@REGMACHINE, '" + mount + "[v]')", "hello"},
        {"RegUnloadHive(@REGMACHINE, '" + mount + "')", "1"},
        {"RegExistKey(@REGMACHINE, '" + mount + "')", "0"},
    });
    // Three load failures: a missing file, a file that is not a hive, and an invalid root handle.
    fails({
        {"RegLoadHive(@REGMACHINE, '" + mount + "x', '" + tempDir() + "missing.dat')", 1523},
        {"RegLoadHive(@REGMACHINE, '" + mount + "y', '" + junk + "')", 1531},
        {"RegLoadHive(2147483632, '" + mount + "z', '" + file + "')", 1525},
    });
    // Unloads the names of the failing loads in case any of them mounted; the results are ignored.
    RegUnLoadKeyA(HKEY_LOCAL_MACHINE, (mount + "x").c_str());
    RegUnLoadKeyA(HKEY_LOCAL_MACHINE, (mount + "y").c_str());
}

TEST_F(RegistryTest, ConnectToThisComputer) {
    // An empty computer name connects to this computer. Listing the keys through the connection
    // shows that it works.
    expect({{"RegQueryKeys(RegConnect('', @REGCURRENT, 'RemoteOS32')) != ''", "1"},
            {"RegConnect('', @REGCURRENT) != 0", "1"}});
    fails({{"RegConnect('', @REGCURRENT, 'REMOTEOS16')", 1822}});
}

TEST_F(RegistryTest, RegAppRecordsTheProgramPath) {
    const char *key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\NOTEPAD.EXE";
    HKEY before;
    // Remembers whether the key already existed, so that only a key the test created is deleted
    // afterwards.
    bool existed = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &before) == 0;
    if (existed) RegCloseKey(before);
    expect({{"RegApp('notepad', 'C:\\tools')", "1"},
            {"StrLower(RegQueryValue(@REGMACHINE, '" + std::string(key) + "'))",
             [] {
                 // The expected default value is the full path the system search finds for
                 // notepad. Both sides are lowercased so that letter case plays no part.
                 char p[MAX_PATH];
                 SearchPathA(nullptr, "notepad", ".EXE", MAX_PATH, p, nullptr);
                 CharLowerA(p);
                 return std::string(p);
             }()},
            {"RegQueryValue(@REGMACHINE, '" + std::string(key) + "[Path]')", "C:\\tools"}});
    if (!existed) RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
    fails({{"RegApp('no-such-program-vorel', '')", 1430}});
}

TEST_F(RegistryTest, WowAliasRefusedOnlyWithAnExplicitView) {
    // This system is 32-bit: no view applies, so the alias key is an
    // ordinary name (the 64-bit rules are unit-tested with a given platform).
    expect({{"RegExistKey(k, 'Wow6432Node', 32)", "0"}});
}

}  // namespace
