// The registry family's pure parts: the view resolver with a given
// platform (the 64-bit branches included, although this system is 32-bit),
// the value notation, and the tables of system errors; and the ANSI form of
// a query, run on ANSI arguments.
#include <gtest/gtest.h>
#include "dispatch.h"
#include "engine_fixture.h"
#include "registry.h"

namespace vorel::test {
namespace {

using reg::Platform;
using reg::ResolveView;

// Inputs are the platform, the view argument, the setting and the handle's view; the rest is the
// expected error, access flag, whether a view was chosen, and the code returned.
struct ViewCase {
    bool is64;
    int32_t arg, setting, handleView;
    unsigned error;
    REGSAM sam;
    bool chosen;
    int32_t code;
};

TEST(RegistryView, ResolverTable) {
    const REGSAM k32 = KEY_WOW64_32KEY, k64 = KEY_WOW64_64KEY;
    // Only 0, 32 and 64 pass as arguments, so 16, 1 and -32 give error 1822 on either platform.
    const ViewCase cases[] = {
        // Bad view arguments, whatever the platform.
        {false, 16, 2, 0, 1822, 0, false, 0},
        {true, 1, 2, 0, 1822, 0, false, 0},
        {true, -32, 2, 0, 1822, 0, false, 0},
        // A 32-bit system applies no view.
        {false, 0, 2, 0, 0, 0, false, 0},
        {false, 32, 2, 0, 0, 0, false, 0},
        {false, 64, 64, 0, 0, 0, false, 0},
        // ... unless the handle belongs to a remote 64-bit system.
        {false, 32, 2, 2, 0, k32, true, 32},
        {false, 0, 2, 2, 0, k64, false, 2},
        // A remote 32-bit system never gets one.
        {true, 64, 2, 1, 0, 0, false, 1},
        // A 64-bit system: the argument first, then the handle's view, then the setting.
        {true, 0, 2, 0, 0, k64, false, 0},
        {true, 0, 0, 0, 0, k64, false, 0},
        {true, 0, 1, 0, 0, k32, false, 0},
        {true, 0, 32, 0, 0, k32, true, 32},
        {true, 0, 64, 0, 0, k64, true, 64},
        {true, 32, 64, 0, 0, k32, true, 32},
        {true, 64, 1, 0, 0, k64, true, 64},
        {true, 0, 2, 32, 0, k32, true, 32},
        {true, 64, 2, 32, 0, k64, true, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.is64 << " arg " << c.arg << " setting " << c.setting << " handle "
                                        << c.handleView);
        auto v = ResolveView(Platform{c.is64}, c.arg, c.setting, c.handleView);
        EXPECT_EQ(v.error, c.error);
        // When an error is expected, the other fields are not checked.
        if (c.error) continue;
        EXPECT_EQ(v.sam, c.sam);
        EXPECT_EQ(v.chosen, c.chosen);
        EXPECT_EQ(v.code, c.code);
    }
}

TEST(RegistryView, AliasKeyIsFoundInAnyCase) {
    // The match ignores case but needs the whole name, so the truncated "Wow6432Nod" is not found.
    EXPECT_TRUE(reg::MentionsWow6432<char>("Software\\WOW6432Node\\x"));
    EXPECT_TRUE(reg::MentionsWow6432<wchar_t>(L"software\\wow6432node"));
    EXPECT_FALSE(reg::MentionsWow6432<char>("Software\\Wow6432Nod"));
}

TEST(RegistryNotation, Table) {
    struct Case {
        std::string text;
        unsigned error;
        std::string subkey, name;
    };
    // Text before '[' is the subkey and the name runs to the last ']', so "A[b]c]" names "b]c"; a
    // backslash just before '[' is dropped but kept at the end of a bare key.
    const Case cases[] = {
        {"", 0, "", ""},
        {"[Path]", 0, "", "Path"},
        {"[]", 0, "", ""},
        {"Software\\Example[Path]", 0, "Software\\Example", "Path"},
        {"Software\\Example\\[Path]", 0, "Software\\Example", "Path"},
        {"Software\\Example\\", 0, "Software\\Example\\", ""},
        {"Software\\Example", 0, "Software\\Example", ""},
        {"A[b]c]", 0, "A", "b]c"},
        {"A[b", 1402, "", ""},
        {"[", 1402, "", ""},
        {"A[]x", 1402, "", ""},
        {std::string(2050, 's'), 0, std::string(2050, 's'), ""},
        {std::string(2051, 's'), 1460, "", ""},
        {std::string(2051, 's') + "[v]", 1460, "", ""},
        {"[" + std::string(2050, 'n') + "]", 0, "", std::string(2050, 'n')},
        {"[" + std::string(2051, 'n') + "]", 1402, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        reg::Notation<char> n;
        EXPECT_EQ(reg::ParseNotation<char>(c.text, n), c.error);
        if (c.error) continue;
        EXPECT_EQ(n.subkey, c.subkey);
        EXPECT_EQ(n.name, c.name);
        reg::Notation<wchar_t> w;
        // The wide form must accept the same text and find a name of the same length.
        EXPECT_EQ(reg::ParseNotation<wchar_t>(std::wstring(c.text.begin(), c.text.end()), w), 0u);
        EXPECT_EQ(w.name.size(), c.name.size());
    }
}

// Each system error maps to one number for loading a hive and another for unloading; an unlisted
// code such as 12345 maps to 1529 both ways.
TEST(RegistryErrors, HiveAndConnectTables) {
    struct Row {
        LONG system;
        unsigned load, unload;
    };
    const Row rows[] = {
        {5, 1526, 1526},   {6, 1525, 1525},    {32, 1527, 1529},   {87, 1529, 1528},   {1009, 1531, 1529},
        {1010, 1532, 1533}, {1016, 1523, 1529}, {2, 1523, 1528},    {1017, 1531, 1529}, {183, 1532, 1529},
        {12345, 1529, 1529},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.system);
        EXPECT_EQ(reg::HiveError(r.system, true), r.load);
        EXPECT_EQ(reg::HiveError(r.system, false), r.unload);
    }
    // Connection failures map separately: 53 and 1210 both give 1503.
    EXPECT_EQ(reg::ConnectError(1114), 1502u);
    EXPECT_EQ(reg::ConnectError(53), 1503u);
    EXPECT_EQ(reg::ConnectError(1210), 1503u);
    EXPECT_EQ(reg::ConnectError(6), 1504u);
    EXPECT_EQ(reg::ConnectError(5), 1505u);
}

// The ANSI form, reached with ANSI arguments (a Unicode engine always
// passes UTF-16 ones).
class RegistryAnsiForm : public EngineTest {};

TEST_F(RegistryAnsiForm, SetAndQueryWithAnsiArguments) {
    std::string key = "Software\\VorelTests\\ansi-" + std::to_string(GetCurrentProcessId());
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
    // Slot 0 of args stays unused; slot 1 holds the key handle, then the strings, then the
    // integers, and n ends as the count of filled slots.
    auto call = [&](int id, std::vector<std::string> texts, std::vector<int> ints) {
        VorelValue args[kArgSlots] = {};
        int n = 0;
        ValueSetInt(c, args[++n], reg::HandleOf(h));
        for (auto &t : texts) ValueSetString(c, args[++n], t.c_str(), t.size());
        for (int i : ints) ValueSetInt(c, args[++n], i);
        VorelValue r{};
        ValueSetInt(c, r, 0);
        CallBuiltin(c, id, args, n, r, false);
        return r;
    };
    // With '|' as separator "a||b|" keeps the empty middle item; the query then joins with ',' and
    // gives "a,,b", so the trailing separator adds no item.
    VorelValue r = call(kw::regsetmulsz, {"Sub[M]", "a||b|", "|"}, {});
    EXPECT_EQ(c->error, 0);
    EXPECT_EQ(r.v.i, 1);
    r = call(kw::regquerymulsz, {"Sub[M]", ","}, {});
    EXPECT_EQ(c->error, 0);
    ASSERT_TRUE(r.v.kind & VK_STRING);
    EXPECT_EQ(Str(r), "a,,b");
    // "0A 1" is refused with error 1457, which must be cleared before the next call.
    r = call(kw::regsetbin, {"[B]", "0A 1"}, {});
    EXPECT_EQ(c->error, 1457);
    c->error = 0;
    // The query returns "255", so the extra argument 1 makes "ff" read as hexadecimal.
    r = call(kw::regsetdword, {"[D]", "ff"}, {1});
    r = call(kw::regquerydword, {"[D]"}, {});
    EXPECT_EQ(Str(r), "255");
    RegCloseKey(h);
    // RegDeleteTreeA removes the key's contents, then RegDeleteKeyA removes the key itself.
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace
}  // namespace vorel::test
