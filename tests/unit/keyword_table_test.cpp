// Checks of the built-in keyword table: layout invariants, the identifiers
// other parts of the engine rely on, constant values and argument counts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keyword_table.h"
#include "dispatch.h"
#include "engine_fixture.h"
#include "values.h"

namespace vorel {
namespace {

// Takes exactly nameLen bytes, so the zero padding after a name never enters a comparison.
std::string entryName(const VorelKeyword &k) { return std::string(k.name, k.nameLen); }

// A linear scan that returns the first position whose whole name matches, or -1; since ids equal
// positions, that position is also the identifier.
int findKeyword(const std::string &name) {
    for (int i = 0; i < kKeywordCount; ++i)
        if (entryName(kKeywords[i]) == name) return i;
    return -1;
}

// A missing name records a failure and then falls back to entry 0, so callers get a valid
// reference instead of indexing at -1.
const VorelKeyword &keyword(const std::string &name) {
    int pos = findKeyword(name);
    EXPECT_GE(pos, 0) << name;
    return kKeywords[pos < 0 ? 0 : pos];
}

// Kinds are compared for equality, so an entry with extra kind bits counts toward none, and the
// total check shows that each entry has exactly one listed kind: 18+6+480+100+5+7+9+22 = 647
// entries.
TEST(KeywordTable, CountsPerKind) {
    struct { uint32_t kind; int count; } cases[] = {
        {KK_BINOP, 18}, {KK_UNOP, 6},     {KK_FUNC, 480},     {KK_CONST, 100},
        {KK_COMMAND, 5}, {KK_RELOP, 7}, {KK_NAMEFUNC, 9}, {KK_STATEMENT, 22},
    };
    int total = 0;
    for (const auto &c : cases) {
        int n = 0;
        for (const VorelKeyword &k : kKeywords) n += k.kind == c.kind;
        EXPECT_EQ(n, c.count) << "kind " << c.kind;
        total += n;
    }
    EXPECT_EQ(total, kKeywordCount);
}

// Only the first byte must not decrease, compared as unsigned so bytes above 0x7F sort after
// ASCII; names that share a first letter are not ordered by this check.
TEST(KeywordTable, IdentifiersArePositionsAndGroupsAscend) {
    for (int i = 0; i < kKeywordCount; ++i) {
        EXPECT_EQ(kKeywords[i].id, static_cast<uint32_t>(i));
        EXPECT_EQ(kKeywords[i].kind & KK_UNAVAILABLE, 0u) << i;
        if (i > 0) {
            EXPECT_LE(static_cast<unsigned char>(kKeywords[i - 1].name[0]),
                      static_cast<unsigned char>(kKeywords[i].name[0]))
                << entryName(kKeywords[i]);
        }
    }
}

TEST(KeywordTable, NamesAreLowerCaseAndPadded) {
    for (const VorelKeyword &k : kKeywords) {
        ASSERT_GT(k.nameLen, 0);
        // Strictly less than the array size leaves at least one zero byte; strnlen equal to
        // nameLen rules out a zero inside the name.
        ASSERT_LT(k.nameLen, sizeof k.name);
        EXPECT_EQ(strnlen(k.name, sizeof k.name), k.nameLen) << k.id;
        for (size_t i = 0; i < k.nameLen; ++i)
            EXPECT_FALSE(k.name[i] >= 'A' && k.name[i] <= 'Z') << entryName(k);
        for (size_t i = k.nameLen; i < sizeof k.name; ++i) EXPECT_EQ(k.name[i], 0) << entryName(k);
    }
}

// Pins both the table position and the kw enumerator to a literal, so moving an entry or
// renumbering the enum fails here; positions between the listed ones are not pinned.
TEST(KeywordTable, FixedIdentifiers) {
    struct { const char *name; int id; int enumerator; } cases[] = {
        {"!", 0, kw::op_not},         {"!=", 1, kw::op_ne},          {"&", 2, kw::op_amp},
        {"&&", 3, kw::op_andand},     {"(", 4, kw::op_lparen},       {")", 5, kw::op_rparen},
        {"*", 6, kw::op_star},        {"**", 7, kw::op_power},       {"+", 8, kw::op_plus},
        {",", 9, kw::op_comma},       {"-", 10, kw::op_minus},       {"/", 11, kw::op_slash},
        {":", 12, kw::op_colon},      {"::", 13, kw::op_coloncolon}, {"<", 14, kw::op_lt},
        {"<<", 15, kw::op_shl},       {"<=", 16, kw::op_le},         {"<>", 17, kw::op_ltgt},
        {"=", 18, kw::op_assign},     {"==", 19, kw::op_eq},         {">", 20, kw::op_gt},
        {">=", 21, kw::op_ge},        {">>", 22, kw::op_shr},        {"?oleobject", 26, kw::q_oleobject},
        {"[", 128, kw::op_lbracket},  {"]", 129, kw::op_rbracket},   {"^", 130, kw::op_caret},
        {"mod", 424, kw::mod},        {"|", 644, kw::op_bar},        {"||", 645, kw::op_oror},
        {"~", 646, kw::op_tilde},     {"beep", 167, kw::beep},       {"break", 223, kw::break_},
        {"call", 226, kw::call},      {"case", 227, kw::case_},      {"continue", 245, kw::continue_},
        {"else", 303, kw::else_},     {"elseif", 304, kw::elseif},   {"end", 305, kw::end},
        {"endfor", 306, kw::endfor},  {"endif", 307, kw::endif},     {"endselect", 308, kw::endselect},
        {"endswitch", 310, kw::endswitch}, {"endwhile", 311, kw::endwhile},
        {"execute", 318, kw::execute}, {"exit", 320, kw::exit},      {"for", 373, kw::for_},
        {"foreach", 374, kw::foreach}, {"gosub", 378, kw::gosub},    {"goto", 379, kw::goto_},
        {"if", 384, kw::if_},         {"next", 433, kw::next},       {"return", 504, kw::return_},
        {"select", 517, kw::select},  {"switch", 566, kw::switch_},  {"then", 575, kw::then},
        {"to", 587, kw::to},          {"while", 598, kw::while_},    {"yield", 642, kw::yield},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(findKeyword(c.name), c.id) << c.name;
        EXPECT_EQ(c.enumerator, c.id) << c.name;
    }
}

// Names starting with '?' or '@' and word operators such as "by" and "mod" still carry ordinary
// kinds.
TEST(KeywordTable, KindsOfSpecialNames) {
    struct { const char *name; uint32_t kind; } cases[] = {
        {"?oleobject", KK_FUNC},    {"?makepointer", KK_NAMEFUNC}, {"by", KK_BINOP},
        {"mod", KK_BINOP},          {"objecttypeget", KK_NAMEFUNC}, {"dropwild", KK_FUNC},
        {"yields", KK_FUNC},        {"yield", KK_COMMAND},          {"<>", KK_RELOP},
        {"~", KK_UNOP},             {"@pi", KK_CONST},              {"then", KK_STATEMENT},
    };
    for (const auto &c : cases) EXPECT_EQ(keyword(c.name).kind, c.kind) << c.name;
}

// The slot must sit between if_ and mod, be a function, start with a lower-case letter and then
// hold a byte below 0x20, which no other entry in the table may contain.
TEST(KeywordTable, ReservedSlotBetweenIfAndMod) {
    const VorelKeyword &k = kKeywords[kw::placeholder];
    EXPECT_GT(kw::placeholder, kw::if_);
    EXPECT_LT(kw::placeholder, kw::mod);
    EXPECT_EQ(k.kind, static_cast<uint32_t>(KK_FUNC));
    // Asserted so that a name not starting with a letter stops the test before the byte scan.
    ASSERT_GE(k.name[0], 'a');
    ASSERT_LE(k.name[0], 'z');
    bool untypeable = false;
    for (size_t i = 1; i < k.nameLen; ++i)
        untypeable |= static_cast<unsigned char>(k.name[i]) < 0x20;
    EXPECT_TRUE(untypeable) << "a script word could match the reserved slot";
    int slots = 0;
    for (const VorelKeyword &e : kKeywords)
        for (size_t i = 0; i < e.nameLen; ++i) slots += static_cast<unsigned char>(e.name[i]) < 0x20;
    EXPECT_EQ(slots, 1);
}

// A constant's value is kept in the count field; static_cast<uint32_t>(-2147483646) is 0x80000002.
TEST(KeywordTable, ConstantValueWords) {
    struct { const char *name; uint32_t value; } cases[] = {
        {"@crlf", 0xFFF0F000u},      {"@tab", 0xFFF0F001u},        {"@cr", 0xFFF0F002u},
        {"@lf", 0xFFF0F003u},        {"@pi", 0xF0F0F000u},         {"@e", 0xF0F0F001u},
        {"@lightmps", 0xF0F0F013u},  {"@regclasses", 0x80000000u}, {"@regmachine", static_cast<uint32_t>(-2147483646)},
        {"@hidden", 0xFFFFFFFFu},    {"@aboveicons", 1000000001u}, {"@noresize", 1000000000u},
        {"@wholesection", 692837u},  {"@false", 0u},               {"@true", 1u},
    };
    for (const auto &c : cases) EXPECT_EQ(keyword(c.name).count, c.value) << c.name;
    // Both directions: every constant starts with '@' and every name starting with '@' is a
    // constant.
    for (const VorelKeyword &k : kKeywords)
        EXPECT_EQ(k.kind == KK_CONST, k.name[0] == '@') << entryName(k);
}

// Count and mask words are compared raw, so any change in how they are packed shows up here.
TEST(KeywordTable, ArgumentCountWords) {
    struct { const char *name; uint32_t count; uint32_t maskLow; } cases[] = {
        {"abs", 0x001, 0xF},
        {"addextender", 0x201, 0xF08},
        {"arrdimension", 0x401, 0x0},
        {"arraylocate", 0x502, 0xF3},
        {"arrayswapelements", 0x00B, 0x3},
        {"intcontrol", 0x401, 0x11110},
        {"clipget", 0x000, 0x0},
        {"strinsert", 0x302, 0x00555},
        {"fileexist", 0x001, 0x8},
        {"dirsize", 0x102, 0x08},
        {"filetimesetex", 0x003, 0x088},
        {"asktextbox", 0x104, 0x0FFF},
        {"askitemlist", 0x105, 0x0FFF},
        {"display", 0x003, 0xFF0},
        {"winplacechild", 0x006, 0x770000},
        {"winpositionchild", 0x002, 0x77},
        {"createobject", 0x101, 0xFF},
        {"objectclrnew", 0xF01, 0xFFFFFFF7},
        {"terminate", 0x003, 0x770},
        {"clipput", 0x001, 0x7},
        {"about", 0x000, 0x0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(keyword(c.name).count, c.count) << c.name;
        EXPECT_EQ(keyword(c.name).maskLow, c.maskLow) << c.name;
    }
    // These must decode to kSelfParsing, which the loop below skips, so their masks are not
    // checked.
    for (const char *name : {"?oleobject", "average", "dllcall", "dllcallcdecl", "getobject", "max", "min",
                             "objectget", "objecttype", "strcat", "winclosenot"})
        EXPECT_EQ(keywordRequiredArgs(keyword(name).count), kSelfParsing) << name;
    for (const VorelKeyword &k : kKeywords) {
        if (k.kind != KK_FUNC || keywordRequiredArgs(k.count) == kSelfParsing) continue;
        uint32_t args = keywordRequiredArgs(k.count) + keywordOptionalArgs(k.count);
        EXPECT_LE(args, 16u) << entryName(k);
        EXPECT_EQ(k.count >> 16, 0u) << entryName(k);
        // Every argument has a known type code; positions past the last argument are 0.
        uint64_t mask = (uint64_t)k.maskHigh << 32 | k.maskLow;
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t code = (mask >> (4 * i)) & 0xF;
            if (i >= args) EXPECT_EQ(code, 0u) << entryName(k) << " argument " << i + 1;
            else EXPECT_TRUE(code <= KA_PATH || code == KA_ANY) << entryName(k) << " argument " << i + 1;
        }
        // Only ObjectClrNew has type codes other than integer past argument 8.
        EXPECT_EQ(k.maskHigh != 0, entryName(k) == "objectclrnew") << entryName(k);
    }
}

// Every family registers functions only, each identifier and each
// IntControl request once.
TEST(KeywordTable, RegisteredBuiltinsAreFunctions) {
    EXPECT_EQ(DuplicateBuiltin(), -1);
    EXPECT_EQ(DuplicateControl(), -1);
    EXPECT_FALSE(FamilyStateOverflow());
    // Every identifier that has a registered built-in must be a function in the table.
    for (const VorelKeyword &k : kKeywords)
        if (BuiltinExists((int)k.id)) {
            EXPECT_EQ(k.kind, (uint32_t)KK_FUNC) << entryName(k);
        }
    EXPECT_TRUE(BuiltinExists(kw::strlen));
    // One built-in of each kind, so the flag is shown not to be set for all of them.
    EXPECT_TRUE(BuiltinLendsArguments(kw::strlen));
    EXPECT_FALSE(BuiltinLendsArguments(kw::strcat));
}

// A function of the table that no family provides (only the engine's own
// internal names are left so) fails with 3046 when it is called.
class DispatchRowTest : public test::EngineTest {};

TEST_F(DispatchRowTest, AFunctionWithoutARowFailsWith3046) {
    // Asserted first, so that a row added later cannot make the 3046 check pass or fail for
    // another reason.
    ASSERT_FALSE(BuiltinExists(kw::q_ddeserver));
    VorelValue args[2], result;
    ValueClear(args[0]);
    ValueClear(args[1]);
    ValueClear(result);
    // Called with no arguments; the error comes back in c->error, not through the result.
    CallBuiltin(c, kw::q_ddeserver, args, 0, result, false);
    EXPECT_EQ(c->error, 3046);
}

}  // namespace
}  // namespace vorel
