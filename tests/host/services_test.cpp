// The engine services called by name, as a host (or an extender outside a
// call) reaches them with GetProcAddress: every status code of each
// service, and the requests of DLLServices.
#include "host_fixture.h"

#include <zlib.h>

#include <cstring>

namespace {

// Converts GetProcAddress's result, through a generic function pointer, to the wanted signature.
// The result is not checked here; EveryEntryPointIsExportedByName is what shows each name
// resolves.
template <class Fn>
Fn proc(HMODULE m, const char *name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

using VarFn = long(__stdcall *)(HGLOBAL, const char *, VorelExtValue *, unsigned, unsigned);
using VarWFn = long(__stdcall *)(HGLOBAL, const WCHAR *, VorelExtValue *, unsigned, unsigned);
using ArrFn = long(__stdcall *)(HGLOBAL, VorelExtValue *, unsigned, unsigned, unsigned, unsigned, unsigned,
                                VorelExtValue *, unsigned, unsigned);
using ArrSvcFn = long(__stdcall *)(HGLOBAL, VorelExtValue *, unsigned, void *, unsigned, long);
using SwapFn = long(__stdcall *)(HGLOBAL, VorelExtValue *, unsigned, unsigned, unsigned, unsigned, unsigned,
                                 unsigned, unsigned, unsigned, unsigned, unsigned, unsigned);
using BinFn = long(__stdcall *)(HGLOBAL, unsigned, long, long);
using StoreFn = long(__stdcall *)(HGLOBAL, const char *);
using UncompressFn = long(__stdcall *)(void *, long, unsigned);

// Builds a zeroed value record holding an integer.
VorelExtValue intValue(int32_t i) {
    VorelExtValue v{};
    v.type = VK_INT;
    v.i = i;
    return v;
}
// Builds a string record that only points at s, so s must outlive every use of the record.
VorelExtValue textValue(const char *s) {
    VorelExtValue v{};
    v.type = VK_STRING;
    v.addr = reinterpret_cast<uintptr_t>(s);
    return v;
}

}  // namespace

// Helpers that call the exported entry points with the fixture host's engine context and module.
class ServicesTest : public HostFixture {
protected:
    HGLOBAL engine() { return host().context(); }
    HMODULE dll() { return host().module(); }
    // In these tests request 1 reads a value, 2 stores one, 3 deletes the variable and 5 reads a
    // string as UTF-16. size is the record size, 40 bytes where accepted.
    long var(const char *name, VorelExtValue *v, unsigned size, unsigned request) {
        return proc<VarFn>(dll(), "DllVarHandler")(engine(), name, v, size, request);
    }
    // An array without dimensions, made through the services.
    VorelExtValue emptyArray() {
        VorelExtValue e{};
        uint32_t dims[5] = {};
        // Request 2 with all five dimension counts zero makes an array without dimensions. The
        // handlers refuse such an array with their own status.
        EXPECT_EQ(proc<ArrSvcFn>(dll(), "DllArrayServices")(engine(), &e, sizeof e, dims, sizeof dims, 2), 0);
        return e;
    }
    // The array a variable holds, as a value record.
    VorelExtValue arrayOf(const char *name) {
        VorelExtValue v{};
        // Request 1 returns the array record the named variable holds.
        EXPECT_EQ(var(name, &v, sizeof v, 1), 0);
        return v;
    }
};

TEST_F(ServicesTest, EveryEntryPointIsExportedByName) {
    // Every name must resolve, since proc casts the result without checking it.
    for (const char *name : {"DllVarHandler", "DllVarHandlerW", "DllArrHandler", "DllArrayServices",
                             "DllArrayStringsToAnsi", "DllArrayStringsToUnicode", "DllArraySwapElements",
                             "DllBinaryServices", "DllStoreErrorInfo", "DLLServices", "UncompressBuffer",
                             "ExtenderAnswer", "CreateMyArray", "ParseYMDHMS", "find_var", "VMalloc", "VFree"})
        EXPECT_NE(GetProcAddress(dll(), name), nullptr) << name;
}

TEST_F(ServicesTest, VariableHandlerStatuses) {
    run("s = 'engine text'\nn = 5\n");
    VorelExtValue v = intValue(1), got{};
    // Names of 67, 68, 30 and 31 letters probe the length limit: 30 is accepted and 31 is not.
    const std::string n67(67, 'a'), n68(68, 'a'), n30(30, 'b'), n31(31, 'b');
    struct Case {
        const char *name;
        VorelExtValue *value;
        unsigned size;
        unsigned request;
        long status;
    } cases[] = {
        {"", &v, 40, 2, 2},
        {nullptr, &v, 40, 2, 2},
        {n68.c_str(), &v, 40, 2, 3},
        {n67.c_str(), &v, 40, 2, 3},  // only a variable pointer may be longer than a name
        {n31.c_str(), &v, 40, 2, 3},
        {n30.c_str(), &v, 40, 2, 0},
        {"x", nullptr, 40, 2, 4},
        {"x", &v, 39, 1, 4},
        {"x", &v, 40, 2, 0},
        {"nothere", &got, 40, 1, 7},
        {"nothere", nullptr, 0, 3, 7},
        {"n", &got, 40, 9, 12},
        {"n", &got, 40, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.name ? k.name : "(null)") + " request " + std::to_string(k.request));
        EXPECT_EQ(var(k.name, k.value, k.size, k.request), k.status);
    }
    // A null engine context gives 5.
    EXPECT_EQ(proc<VarFn>(dll(), "DllVarHandler")(nullptr, "x", &v, 40, 1), 5);
    // A string the engine handed out cannot be stored back (16); a copy can.
    VorelExtValue s{};
    ASSERT_EQ(var("s", &s, sizeof s, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s.addr)), "engine text");
    // Storing the record that request 1 returned straight back gives 16.
    EXPECT_EQ(var("t", &s, sizeof s, 2), 16);
    std::string copy = reinterpret_cast<const char *>(s.addr);
    VorelExtValue t = textValue(copy.c_str());
    EXPECT_EQ(var("t", &t, sizeof t, 2), 0);
    // UTF-16 both ways, and delete.
    std::wstring wide = L"w\u00e9";
    VorelExtValue w{};
    w.type = VK_WSTRING;
    w.addr = reinterpret_cast<uintptr_t>(wide.c_str());
    // The value is stored through the UTF-16 entry under "W" and read back as "w", so the name
    // lookup ignores case.
    EXPECT_EQ(proc<VarWFn>(dll(), "DllVarHandlerW")(engine(), L"W", &w, sizeof w, 2), 0);
    VorelExtValue back{};
    EXPECT_EQ(var("w", &back, sizeof back, 5), 0);
    EXPECT_EQ(back.type & VK_WSTRING, VK_WSTRING);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t *>(back.addr)), wide);
    // Request 1 on the same variable gives an ANSI string instead.
    EXPECT_EQ(var("w", &back, sizeof back, 1), 0);
    EXPECT_EQ(back.type & (VK_STRING | VK_WSTRING), VK_STRING);
    // Request 3 deletes w, so the next read gives 7.
    EXPECT_EQ(var("w", nullptr, 0, 3), 0);
    EXPECT_EQ(var("w", &back, sizeof back, 1), 7);
    VorelExtValue junk{};
    junk.type = 0x8;  // no value type the set request knows
    EXPECT_EQ(var("j", &junk, sizeof junk, 2), 10);
    // An object type with the owner flag is refused with 10 as well.
    junk.type = VK_OBJECT | VK_OBJOWN;
    EXPECT_EQ(var("j", &junk, sizeof junk, 2), 10);
    EXPECT_EQ(strVar("t"), "engine text");
    EXPECT_EQ(intVar("x"), 1);
    // A broken variable pointer.
    EXPECT_EQ(var("#VAR$PTR#0000zzzzzzzz0000000000000000x", &got, 40, 1), 13);
}

TEST_F(ServicesTest, ArrayHandlerStatuses) {
    run("a = ArrDimension(2, 3)\na[1, 2] = 'x'\n");
    // a is a 2 x 3 array with only [1, 2] assigned.
    VorelExtValue a = arrayOf("a"), notArray = intValue(1), got{}, nul{};
    VorelExtValue empty = emptyArray();
    auto arr = proc<ArrFn>(dll(), "DllArrHandler");
    // A null array gives 2, a non-array 3 and an array without dimensions 4. A null or short
    // result record gives 6, and a null engine context 7.
    EXPECT_EQ(arr(engine(), nullptr, 0, 0, 0, 0, 0, &got, 40, 1), 2);
    EXPECT_EQ(arr(engine(), &notArray, 0, 0, 0, 0, 0, &got, 40, 1), 3);
    EXPECT_EQ(arr(engine(), &empty, 0, 0, 0, 0, 0, &got, 40, 1), 4);
    EXPECT_EQ(arr(engine(), &a, 0, 0, 0, 0, 0, nullptr, 40, 1), 6);
    EXPECT_EQ(arr(engine(), &a, 0, 0, 0, 0, 0, &got, 39, 1), 6);
    EXPECT_EQ(arr(nullptr, &a, 0, 0, 0, 0, 0, &got, 40, 1), 7);
    EXPECT_EQ(arr(engine(), &a, 2, 0, 0, 0, 0, &got, 40, 1), 8);  // one past each dimension
    EXPECT_EQ(arr(engine(), &a, 0, 3, 0, 0, 0, &got, 40, 1), 8);
    EXPECT_EQ(arr(engine(), &a, 0, 0, 1, 0, 0, &got, 40, 1), 8);  // beyond the dimension count
    // a[0, 0] is in range but never assigned, and gives 7.
    EXPECT_EQ(arr(engine(), &a, 0, 0, 0, 0, 0, &got, 40, 1), 7);  // not yet set
    EXPECT_EQ(arr(engine(), &a, 1, 2, 0, 0, 0, &got, 40, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(got.addr)), "x");
    // Request 17 is unknown to the handler and gives 16.
    EXPECT_EQ(arr(engine(), &a, 1, 2, 0, 0, 0, &nul, 40, 17), 16);
    VorelExtValue seven = intValue(7);
    // Request 2 stores 7 at [0, 0], which the script then reads back.
    EXPECT_EQ(arr(engine(), &a, 0, 0, 0, 0, 0, &seven, 40, 2), 0);
    run("a00 = a[0, 0]\n");
    EXPECT_EQ(intVar("a00"), 7);
}

TEST_F(ServicesTest, ArrayServicesStatuses) {
    run("a = ArrDimension(3)\n");
    VorelExtValue a = arrayOf("a"), e = emptyArray(), notArray = intValue(3), fresh{};
    auto svc = proc<ArrSvcFn>(dll(), "DllArrayServices");
    VorelArrayInfo info{};
    // A null record or a record size of 39 gives 2, and a non-array gives 3. Requests 5 and 0 give
    // 16, and a null engine context gives 5.
    EXPECT_EQ(svc(engine(), nullptr, 40, &info, sizeof info, 1), 2);
    EXPECT_EQ(svc(engine(), &a, 39, &info, sizeof info, 1), 2);
    EXPECT_EQ(svc(engine(), &notArray, 40, &info, sizeof info, 1), 3);
    EXPECT_EQ(svc(engine(), &a, 40, &info, sizeof info, 5), 16);
    EXPECT_EQ(svc(engine(), &a, 40, &info, sizeof info, 0), 16);
    EXPECT_EQ(svc(nullptr, &a, 40, &info, sizeof info, 1), 5);
    // The info block must be at least 32 bytes.
    EXPECT_EQ(svc(engine(), &a, 40, &info, 31, 1), 7);
    EXPECT_EQ(svc(engine(), &a, 40, &info, 32, 1), 0);
    EXPECT_EQ(info.ndims, 1);
    EXPECT_EQ(info.dims[0], 3u);
    EXPECT_EQ(info.count, 3u);
    uint32_t dims[5] = {0, 3, 0, 0, 0};
    // The dimension block must hold five 32-bit counts, 20 bytes, so 19 gives 7. With 20 bytes, a
    // zero first count before a count of 3 gives 9, and a count of 0x80000000 gives 8. 100000 x
    // 100000, ten billion elements, gives 10.
    EXPECT_EQ(svc(engine(), &fresh, 40, dims, 19, 2), 7);
    EXPECT_EQ(svc(engine(), &fresh, 40, dims, 20, 2), 9);
    dims[0] = 0x80000000u;
    EXPECT_EQ(svc(engine(), &fresh, 40, dims, 20, 2), 8);
    uint32_t huge[5] = {100000, 100000, 0, 0, 0};
    EXPECT_EQ(svc(engine(), &fresh, 40, huge, 20, 2), 10);
    uint32_t two[5] = {2, 0, 0, 0, 0};
    // A one-dimensional array of two elements is made in fresh.
    ASSERT_EQ(svc(engine(), &fresh, 40, two, 20, 2), 0);
    EXPECT_EQ(fresh.type, VK_ARRAY);
    VorelExtValue init = intValue(9), bad{};
    bad.type = VK_ARRAY;
    // Request 3 fills the array with the given value. A short record gives 7, an array value 12,
    // and an array without dimensions 13.
    EXPECT_EQ(svc(engine(), &fresh, 40, &init, 39, 3), 7);
    EXPECT_EQ(svc(engine(), &fresh, 40, &bad, 40, 3), 12);
    EXPECT_EQ(svc(engine(), &e, 40, &init, 40, 3), 13);
    EXPECT_EQ(svc(engine(), &fresh, 40, &init, 40, 3), 0);
    // Stored into a variable, the new array belongs to it.
    ASSERT_EQ(var("made", &fresh, sizeof fresh, 2), 0);
    // Request 4 clears only the caller's record, to type 0. The array stays with made, whose
    // element 1 still reads 9 from the fill.
    EXPECT_EQ(svc(engine(), &fresh, 40, nullptr, 0, 4), 0);
    EXPECT_EQ(fresh.type, 0u);
    run("m1 = made[1]\n");
    EXPECT_EQ(intVar("m1"), 9);
    // Swapping two elements.
    run("a[0] = 'first'\na[2] = 2\n");
    a = arrayOf("a");
    auto swap = proc<SwapFn>(dll(), "DllArraySwapElements");
    // The two groups of five arguments are the subscripts of the two elements, so 0 and 2 name
    // a[0] and a[2]. A null array gives 2, a non-array 3, an array without dimensions 4, a null
    // engine 6, and index 3 of a three-element array gives 7.
    EXPECT_EQ(swap(engine(), nullptr, 40, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0), 2);
    EXPECT_EQ(swap(engine(), &notArray, 40, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0), 3);
    EXPECT_EQ(swap(engine(), &e, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 4);
    EXPECT_EQ(swap(nullptr, &a, 40, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0), 6);
    EXPECT_EQ(swap(engine(), &a, 40, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0), 7);
    // After the swap, a[0] holds 2 and a[2] holds 'first'.
    EXPECT_EQ(swap(engine(), &a, 40, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0), 0);
    run("s0 = a[0]\ns2 = a[2]\n");
    EXPECT_EQ(intVar("s0"), 2);
    EXPECT_EQ(strVar("s2"), "first");
}

TEST_F(ServicesTest, BinaryServicesStatuses) {
    auto bin = proc<BinFn>(dll(), "DllBinaryServices");
    // Request 1 allocates a 16-byte buffer, whose handle must be at least 987659.
    long h = bin(engine(), 0, 16, 1);
    ASSERT_GE(h, 987659);
    EXPECT_EQ(bin(engine(), (unsigned)h, 0, 5), 16);
    // Request 4 reports the end of data, 0 for a new buffer.
    EXPECT_EQ(bin(engine(), (unsigned)h, 0, 4), 0);
    EXPECT_NE(bin(engine(), (unsigned)h, 0, 3), 0);
    // Request 6 sets the end of data and returns the old one. 17 and -1 fall outside 0 to 16, give
    // -7 and leave it unchanged, as the following reads of 0 show.
    EXPECT_EQ(bin(engine(), (unsigned)h, 17, 6), -7);  // one past the size: unchanged
    EXPECT_EQ(bin(engine(), (unsigned)h, 0, 4), 0);
    EXPECT_EQ(bin(engine(), (unsigned)h, -1, 6), -7);
    EXPECT_EQ(bin(engine(), (unsigned)h, 16, 6), 0);  // the old end of data
    EXPECT_EQ(bin(engine(), (unsigned)h, 0, 4), 16);
    // Handles outside the table and a slot never allocated give -2.
    EXPECT_EQ(bin(engine(), 987658, 0, 4), -2);
    EXPECT_EQ(bin(engine(), 987787, 0, 4), -2);
    EXPECT_EQ(bin(engine(), (unsigned)h + 1, 0, 4), -2);  // a free slot
    // Unknown request 7 gives -8. A null engine gives -4 with a handle and -3 for an allocation,
    // and a negative size gives -6.
    EXPECT_EQ(bin(engine(), (unsigned)h, 0, 7), -8);
    EXPECT_EQ(bin(nullptr, (unsigned)h, 0, 4), -4);
    EXPECT_EQ(bin(nullptr, 0, 4, 1), -3);
    EXPECT_EQ(bin(engine(), 0, -1, 1), -6);
    // Request 2 frees the buffer, after which its handle gives -2.
    EXPECT_EQ(bin(engine(), (unsigned)h, 0, 2), 0);
    EXPECT_EQ(bin(engine(), (unsigned)h, 0, 5), -2);
    // A full table.
    run("For i = 1 to 128\nb = BinaryAlloc(1)\nNext\n");
    EXPECT_TRUE(last().ok()) << last().finalError;
    EXPECT_EQ(bin(engine(), 0, 1, 1), -5);
}

TEST_F(ServicesTest, ErrorTextAndDecompression) {
    auto store = proc<StoreFn>(dll(), "DllStoreErrorInfo");
    // A null engine context gives 2.
    EXPECT_EQ(store(nullptr, "x"), 2);
    EXPECT_EQ(store(engine(), "stored text"), 0);
    EXPECT_EQ(host().services(47, "by request"), 1);

    auto unc = proc<UncompressFn>(dll(), "UncompressBuffer");
    const std::string text = "compress me, compress me, compress me";
    std::string buf(128, '\0');
    uLongf n = (uLongf)buf.size();
    // compress2 at level 6 writes the compressed form into buf and sets n to its length.
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(buf.data()), &n, reinterpret_cast<const Bytef *>(text.data()),
                        (uLong)text.size(), 6),
              Z_OK);
    // UncompressBuffer works in place, so every call gets a fresh copy of the compressed bytes.
    std::string copy = buf;
    // A null buffer, zero length, zero capacity, a capacity one byte below the text's length, and
    // zeros that are not compressed data all give -1.
    EXPECT_EQ(unc(nullptr, (long)n, 100), -1);
    EXPECT_EQ(unc(copy.data(), 0, 100), -1);
    EXPECT_EQ(unc(copy.data(), (long)n, 0), -1);
    EXPECT_EQ(unc(copy.data(), (long)n, (unsigned)text.size() - 1), -1);  // one byte too small
    std::string zero(16, '\0');
    EXPECT_EQ(unc(zero.data(), 8, 16), -1);
    // With exactly the text's length as capacity, the text replaces the buffer and its length is
    // returned.
    EXPECT_EQ(unc(copy.data(), (long)n, (unsigned)text.size()), (long)text.size());
    EXPECT_EQ(std::string(copy.c_str()), text);
    copy = buf;
    // DLLServices request 33 does the same in-place decompression.
    EXPECT_EQ(host().services(33, copy.data(), "", (long)n, 100), (long)text.size());
    EXPECT_EQ(std::string(copy.c_str()), text);
}

TEST_F(ServicesTest, DllServicesRequests) {
    run("buf = BinaryAlloc(4)\nn = 12\nf = 2.5\ns = 'text'\narr = ArrDimension(2)\n"
        "h = FileOpen('" + path("f.txt") + "', 'WRITE')\n");
    ASSERT_TRUE(last().ok()) << last().finalError;
    const char *data = "abcdef";
    // Turns a number into the pointer-typed argument some requests take.
    auto p2 = [](long v) { return reinterpret_cast<const char *>(static_cast<intptr_t>(v)); };
    // Request 1 copies bytes into the binary buffer named buf. Four bytes fit and give 1; five
    // give 0. A negative count, an unknown name or a variable that is not a buffer gives -1.
    EXPECT_EQ(host().services(1, "buf", data, 0, 4), 1);
    EXPECT_EQ(host().services(1, "buf", data, 0, 5), 0);  // cut
    EXPECT_EQ(host().services(1, "buf", data, 0, -1), -1);
    EXPECT_EQ(host().services(1, "nothere", data, 0, 1), -1);
    EXPECT_EQ(host().services(1, "s", data, 0, 1), -1);
    long handle = 987659;  // the buffer's handle
    // Request 28 addresses the buffer by handle: a count of 2 gives 1, and -2 gives -1.
    EXPECT_EQ(host().services(28, data, p2(2), 0, handle), 1);
    EXPECT_EQ(host().services(28, data, p2(-2), 0, handle), -1);
    EXPECT_EQ(host().services(43, "", p2(handle), 2), 4);
    EXPECT_EQ(host().services(43, "buf", "", 3), 2);
    // Request 44 returns the count asked for while offset and count stay within the 4-byte buffer,
    // and -1 otherwise.
    EXPECT_EQ(host().services(44, "buf", "", 0, 3), 3);
    EXPECT_EQ(host().services(44, "buf", "", -1, 4), 4);
    EXPECT_EQ(host().services(44, "buf", "", -1, 5), -1);  // beyond the buffer, even without the test
    EXPECT_EQ(host().services(44, "buf", "", 0, -1), -1);
    EXPECT_EQ(host().services(43, "", p2(handle + 1), 2), -1);  // a free slot

    char out[64];
    struct Text {
        const char *name;
        std::string text;
    } texts[] = {{"n", "12"}, {"f", "2.5"}, {"s", "text"}, {"undefinedone", "---"}, {"arr", "Error - unknown type"}};
    for (const Text &t : texts) {
        SCOPED_TRACE(t.name);
        // Filling out with z shows exactly which bytes the request wrote.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(host().services(45, t.name, "", sizeof out, reinterpret_cast<intptr_t>(out)), (long)t.text.size() + 1);
        EXPECT_EQ(std::string(out), t.text);
    }
    std::memset(out, 'z', sizeof out);
    // With room for 3 bytes, "te" and its terminator are written and out[3] keeps its z. The
    // return of 5 is the room "text" needs.
    EXPECT_EQ(host().services(45, "s", "", 3, reinterpret_cast<intptr_t>(out)), 5);  // the length needed
    EXPECT_EQ(std::string(out), "te");
    EXPECT_EQ(out[3], 'z');

    const char *assigned = "assigned";
    // Request 46 stores the string at the given address into a new variable and returns 9, the
    // length of "assigned" plus one. The array variable is not overwritten and gives 0.
    EXPECT_EQ(host().services(46, "newstr", "", 0, reinterpret_cast<intptr_t>(assigned)), 9);
    EXPECT_EQ(host().services(46, "arr", "", 0, reinterpret_cast<intptr_t>(assigned)), 0);
    // Request 42 copies the text into the engine heap and returns its offset; request 41 turns the
    // offset back into an address.
    long off = host().services(42, "heap copy");
    ASSERT_GT(off, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(host().services(41, "", "", 0, off))), "heap copy");
    EXPECT_EQ(host().services(48), reinterpret_cast<intptr_t>(host().window()));
    // Request 51 claims with 1 and releases with 0 under an owner number. 77 claims, 78 can
    // neither claim nor release, and only 77 releases.
    EXPECT_EQ(host().services(51, "", "", 1, 77), 1);
    EXPECT_EQ(host().services(51, "", "", 1, 78), 0);  // already claimed
    EXPECT_EQ(host().services(51, "", "", 0, 78), 0);  // not the owner
    EXPECT_EQ(host().services(51, "", "", 0, 77), 1);
    // Request 53 returns the handle of the file the script opened, and 0 for a handle 4 past it or
    // for 0.
    EXPECT_EQ(host().services(53, "", "", intVar("h"), 0), intVar("h"));
    EXPECT_EQ(host().services(53, "", "", intVar("h") + 4, 0), 0);
    EXPECT_EQ(host().services(53, "", "", 0, 0), 0);
    EXPECT_EQ(host().services(54), 0);
    // Request 32: a window station registered, then restored and closed.
    HWINSTA station = OpenWindowStationA("WinSta0", FALSE, WINSTA_ENUMDESKTOPS);
    if (station) {
        long hs = static_cast<long>(reinterpret_cast<intptr_t>(station));
        // The first call stores the station and returns 0. The second returns it and clears it, so
        // the third returns 0.
        EXPECT_EQ(host().services(32, "", "", 0, hs), 0);
        EXPECT_EQ(host().services(32, "", "", 0, 0), hs);
        EXPECT_EQ(host().services(32, "", "", 0, 0), 0);
    }
    EXPECT_EQ(host().services(13, "", "", 1213), 1);
    EXPECT_EQ(strVar("newstr"), "assigned");
    run("FileClose(h)\n");
}

TEST_F(ServicesTest, WindowsAndMenus) {
    // A plain static window is the target; without a display none can be made and the test skips.
    HWND w = CreateWindowExA(0, "Static", "Vorel services window", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w) GTEST_SKIP() << "no display";
    long hw = static_cast<long>(reinterpret_cast<intptr_t>(w));
    // Request 18 places the window from coordinates given in thousandths of the screen, so a left
    // of 100 lands at 100 * screen width / 1000 pixels.
    EXPECT_EQ(host().services(18, "100,100,300,400", "", hw), 1);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100 * GetSystemMetrics(SM_CXSCREEN) / 1000);
    GetWindowRect(w, &r);
    // The expected text converts the window's rectangle back to thousandths the same way.
    int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    std::string expected = std::to_string(r.left * 1000 / sx) + "," + std::to_string(r.top * 1000 / sy) + "," +
                           std::to_string(r.right * 1000 / sx) + "," + std::to_string(r.bottom * 1000 / sy);
    // Request 17 saves the window's position as "left,top,right,bottom" under the given value name
    // in the key read below.
    EXPECT_EQ(host().services(17, "VorelServicesTest", "", hw), 1);
    HKEY k;
    std::string key = "Software\\Corvane\\Settings\\ZOBBATCH\\Vorel";
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    char value[64] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(k, "VorelServicesTest", nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(value), expected);
    RegDeleteValueA(k, "VorelServicesTest");
    RegCloseKey(k);
    // Request 19 finds a window by the start of its title, and gives 0 when none matches.
    EXPECT_EQ(host().services(19, "Vorel services w"), 1);
    EXPECT_EQ(host().services(19, "No such window at all"), 0);
    DestroyWindow(w);

    HMENU bar = CreateMenu(), file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open...\tCtrl+O");
    AppendMenuA(file, MF_STRING, 102, "E&xit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    long hm = static_cast<long>(reinterpret_cast<intptr_t>(bar));
    // Request 15 looks up a menu item by a path of names separated by a blank or a bar. It ignores
    // ampersands, accelerator text and case, and returns the command id, or 0 when nothing
    // matches.
    EXPECT_EQ(host().services(15, "File Open", "", 0, hm), 101);
    EXPECT_EQ(host().services(15, "file|exit", "", 0, hm), 102);
    EXPECT_EQ(host().services(15, "File Close", "", 0, hm), 0);
    DestroyMenu(bar);
}

// An error the engine holds survives the services called while it is set:
// each one saves and restores it around its own work.
TEST_F(ServicesTest, TheErrorNumberSurvivesServiceCalls) {
    // The handler of this host keyword raises an error, then calls several services while it is
    // pending.
    VorelKeyword kw{};
    kw.kind = 2;
    std::strcpy(kw.name, "hostraise");
    kw.nameLen = static_cast<uint16_t>(std::strlen(kw.name));
    host().setKeywords({kw});
    host().setKeywordHandler([this](const vorel::HostKeywordCall &) -> long {
        host().services(13, "", "", 1213);  // raises 1213 when the request ends
        VorelExtValue got{}, seven = intValue(7);
        var("n", &got, sizeof got, 1);
        var("m", &seven, sizeof seven, 2);
        var("nothere", &got, sizeof got, 1);  // a failing request leaves it too
        host().services(45, "n", "", 0, 0);
        return 0;
    });
    run("n = 1\nx = hostraise()\nafter = 1\n");
    // The run still ends with 1213 and stops before after = 1, yet the store of 7 into m made
    // inside the handler took effect.
    EXPECT_EQ(last().finalError, 1213);
    EXPECT_FALSE(defined("after"));
    EXPECT_EQ(intVar("m"), 7);
}
