// The object facility's tables: HRESULTs to error numbers, variant type
// names both ways, and variants to plain values.
#include "engine_fixture.h"
#include "com.h"
#include "msgids.h"

namespace vorel {
// Turns a type name into its number through vt. The tests expect false for unknown names, for two
// base types joined by '|', and for empty text.
bool ParseVariantType(const char *text, unsigned *vt);
}

namespace vorel::test {

using ComValuesTest = EngineTest;

TEST_F(ComValuesTest, ResultCodesMapToErrorNumbers) {
    // Several codes map to 1298 and two to 1261, so the mapping is many to one.
    struct Case { uint32_t hr; unsigned error; } cases[] = {
        {0x80020001u, 1254}, {0x80020002u, 1298}, {0x80020003u, 1255}, {0x80020006u, 1258}, {0x80020009u, 1261},
        {0x80020011u, 1269}, {0x80020012u, 1298}, {0x80028016u, 1275}, {0x80028018u, 1277}, {0x80028019u, 1278},
        {0x8002801Cu, 1281}, {0x8002801Du, 1282}, {0x80028027u, 1286}, {0x8002802Cu, 1291}, {0x8002802Fu, 1293},
        {0x800288BDu, 1294}, {0x80028CA0u, 1292}, {0x80028CA2u, 1270}, {0x80028CA3u, 1272}, {0x80029C4Au, 1297},
        {0x800401F3u, 1727}, {0x80040201u, 1755}, {0x80040202u, 1754}, {0x80045848u, 1848}, {0x80045851u, 1851},
        {0x80070002u, 1299}, {0x80070005u, 1728}, {0x8007000Eu, 1513}, {0x80070057u, 1570}, {0x80130001u, 1261},
        {0x80004005u, 1298}, {0x80020000u, 1298},
    };
    // The unsigned literal is cast to HRESULT, and failures print it in hex.
    for (const Case &k : cases) EXPECT_EQ(ComErrorNumber((HRESULT)k.hr), k.error) << std::hex << k.hr;
}

TEST_F(ComValuesTest, TypeNamesBothWays) {
    // Names list the modifier flags first, joined to the base type with '|', and each name must
    // parse back to the same number.
    struct Case { unsigned vt; const char *name; } cases[] = {
        {VT_EMPTY, "VT_EMPTY"}, {VT_I4, "VT_I4"}, {VT_UI8, "VT_UI8"}, {VT_RECORD, "VT_RECORD"},
        {VT_FILETIME, "VT_FILETIME"}, {VT_BLOB, "VT_BLOB"}, {VT_BYREF | VT_VARIANT, "VT_BYREF|VT_VARIANT"},
        {VT_BYREF | VT_ARRAY | VT_I2, "VT_BYREF|VT_ARRAY|VT_I2"}, {VT_VECTOR | VT_LPSTR, "VT_VECTOR|VT_LPSTR"},
    };
    for (const Case &k : cases) {
        char name[64];
        VariantTypeName(k.vt, name, sizeof name);
        EXPECT_STREQ(name, k.name);
        unsigned back = 0;
        EXPECT_TRUE(ParseVariantType(k.name, &back)) << k.name;
        EXPECT_EQ(back, k.vt) << k.name;
        // k.name + 3 skips "VT_", so names are also accepted without the prefix.
        EXPECT_TRUE(ParseVariantType(k.name + 3, &back)) << "without the prefix: " << k.name;
    }
    char name[64];
    // A number with no name, such as 15 or 0xFFFF, is written as VT_ILLEGAL.
    VariantTypeName(15, name, sizeof name);
    EXPECT_STREQ(name, "VT_ILLEGAL");
    VariantTypeName(0xFFFF, name, sizeof name);
    EXPECT_STREQ(name, "VT_ILLEGAL");
    // VT_RESERVED is written as a flag prefix, like VT_BYREF.
    VariantTypeName(VT_RESERVED | VT_I4, name, sizeof name);
    EXPECT_STREQ(name, "VT_RESERVED|VT_I4");
    unsigned vt;
    // A lowercase name without the prefix is accepted.
    EXPECT_TRUE(ParseVariantType("i4", &vt));
    EXPECT_FALSE(ParseVariantType("VT_I4|VT_I2", &vt));
    EXPECT_FALSE(ParseVariantType("VT_NOPE", &vt));
    EXPECT_FALSE(ParseVariantType("", &vt));
}

TEST_F(ComValuesTest, VariantsToPlainValuesAtTheEdges) {
    // These cases fix the edges. VT_UI4 stays an integer up to 2147483647 and becomes a float
    // above it. Signed narrow types and VT_BOOL sign-extend, so 0xFFFF becomes -1. VT_I8 becomes a
    // float even for -5.
    struct Case { VARTYPE vt; int64_t bits; uint32_t kind; int32_t i; double d; } cases[] = {
        {VT_UI4, 2147483647, VK_INT, 2147483647, 0},
        {VT_UI4, 2147483648LL, VK_FLOAT, 0, 2147483648.0},
        {VT_UI4, 4294967295LL, VK_FLOAT, 0, 4294967295.0},
        {VT_I2, 0xFFFF, VK_INT, -1, 0},
        {VT_UI2, 0xFFFF, VK_INT, 65535, 0},
        {VT_I1, 0x80, VK_INT, -128, 0},
        {VT_UI1, 0xFF, VK_INT, 255, 0},
        {VT_BOOL, 0xFFFF, VK_INT, -1, 0},
        {VT_ERROR, (int64_t)0x80004005u, VK_INT, (int32_t)0x80004005u, 0},
        {VT_EMPTY, 0, VK_INT, 0, 0},
        {VT_I8, -5, VK_FLOAT, 0, -5.0},
    };
    for (const Case &k : cases) {
        VARIANT var;
        VariantInit(&var);
        // All 64 bits are stored through llVal first, and vt then decides how many of them the
        // conversion reads.
        var.llVal = k.bits;
        var.vt = k.vt;
        VorelValue v;
        ValueClear(v);
        TakeVariant(c, v, var);
        // The result is converted in place in v; true means a plain value was produced.
        ASSERT_TRUE(ObjectToPlain(c, v, true)) << k.vt;
        EXPECT_EQ(v.v.kind, k.kind) << k.vt;
        if (k.kind == VK_INT) EXPECT_EQ(v.v.i, k.i) << k.vt;
        else EXPECT_EQ(v.v.d, k.d) << k.vt;
        ValueRelease(c, v);
    }
    VARIANT null;
    VariantInit(&null);
    // VT_NULL converts to an empty string, not to 0.
    null.vt = VT_NULL;
    VorelValue v;
    ValueClear(v);
    TakeVariant(c, v, null);
    ASSERT_TRUE(ObjectToPlain(c, v, true));
    EXPECT_EQ(v.v.kind, VK_STRING);
    EXPECT_STREQ(HeapStr(c, v.v.str), "");
    ValueRelease(c, v);
    VARIANT odd;
    VariantInit(&odd);
    // VT_CLSID has no plain form, so the conversion fails with error 1811. The error is then
    // cleared and v released.
    odd.vt = VT_CLSID;
    TakeVariant(c, v, odd);
    EXPECT_FALSE(ObjectToPlain(c, v, true));
    EXPECT_EQ(c->error, 1811);
    c->error = 0;
    ValueRelease(c, v);
}

}  // namespace vorel::test
