// A sample extender: the template for writing one. It is built in several
// forms from this one file (see CMakeLists.txt), chosen by definitions:
//
//   SAMPLE_KIND      interface kind: 4 (default; value records), 2
//                    (argument records), 1 (legacy, five strings) or
//                    5 with SAMPLE_WIDE (the Unicode kind)
//   SAMPLE_VERSION   the version number it reports (default 5)
//   SAMPLE_REFUSE    initialisation refuses to load, with a text
//   SAMPLE_ENUM_FAIL the enumeration fails after the first function
//   SAMPLE_MANY      it adds this many functions named SAMPLE_PREFIX000...
//   SAMPLE_NO_ENTRY  it has a query but no entry point
//   SAMPLE_DEP       it needs a library that is not installed
//
// An extender exports a query (`_VorelExtenderQuery@12`, or the W form)
// answering its version (request 1) and interface kind (request 2), and an
// entry point that the engine calls to initialise (-1), enumerate its
// functions (-2), shut down (-3), and run a function (its own number).
// Results go back through the answer call-back the engine passes; the
// services record gives the engine's service entry points.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "vorel.h"

#ifndef SAMPLE_KIND
#define SAMPLE_KIND 4
#endif
#ifndef SAMPLE_VERSION
#define SAMPLE_VERSION 5
#endif
#ifndef SAMPLE_PREFIX
#define SAMPLE_PREFIX "many"
#endif

#ifdef SAMPLE_DEP
extern "C" __declspec(dllimport) int __stdcall SampleDependency(void);
#endif

namespace {

using VarHandlerFn = long(__stdcall *)(HGLOBAL, const char *, VorelExtValue *, unsigned, unsigned);
using VarHandlerWFn = long(__stdcall *)(HGLOBAL, const WCHAR *, VorelExtValue *, unsigned, unsigned);
using ArrHandlerFn = long(__stdcall *)(HGLOBAL, VorelExtValue *, unsigned, unsigned, unsigned, unsigned, unsigned,
                                       VorelExtValue *, unsigned, unsigned);
using ArrayServicesFn = long(__stdcall *)(HGLOBAL, VorelExtValue *, unsigned, void *, unsigned, long);
using ArrayConvertFn = long(__stdcall *)(HGLOBAL, VorelExtValue *, unsigned);
using SwapFn = long(__stdcall *)(HGLOBAL, VorelExtValue *, unsigned, unsigned, unsigned, unsigned, unsigned,
                                 unsigned, unsigned, unsigned, unsigned, unsigned, unsigned);
using BinaryFn = long(__stdcall *)(HGLOBAL, unsigned, long, long);
using StoreFn = long(__stdcall *)(HGLOBAL, const char *);
using ServicesFn = long(__stdcall *)(HGLOBAL, short, const char *, const char *, long, long);

// One function of the table the enumeration hands out.
struct Function {
    uint32_t own;
    const char *name;
    uint32_t kind;
    uint32_t mask;
    uint32_t count;     // low byte required, second byte optional
    uint16_t nameLen;   // 0: measured here
};

// Type codes: 0 integer, 1 ANSI string, 2 float, 3 array, 5 UTF-16, 15 any.
#if SAMPLE_KIND == 4 && !defined(SAMPLE_WIDE)
const Function kFunctions[] = {
    {0, "sampleadd", 2, 0x00, 2, 0},
    {1, "SampleConcat", 2, 0x11, 2, 0},  // capitals: the engine lower-cases it
    {2, "samplewide", 2, 0x5, 1, 0},
    {3, "samplehalf", 2, 0x2, 1, 0},
    {4, "samplefail", 2, 0x10, 2, 0},
    {5, "samplestatus", 2, 0x0, 1, 0},
    {6, "samplearrfill", 2, 0x03, 2, 0},
    {7, "samplemakearr", 2, 0x0, 1, 0},
    {8, "samplevarset", 2, 0xF1, 2, 0},
    {9, "samplevarget", 2, 0x01, 2, 0},
    {10, "sampleservice", 2, 0x00110, 0x0203, 0},  // request, p1, p2 required; p3, p4 optional
    {11, "samplenull", 2, 0x0, 1, 0},
    {12, "samplebinary", 2, 0x000, 3, 0},
    {13, "samplenoop", 2, 0x0, 0, 0},
    {14, "samplestore", 2, 0x01, 2, 0},
    {10001, "samplebadnumber", 2, 0x0, 0, 0},  // own numbers must be below 10000: skipped
    {16, "sampleany", 2, 0x0, 255, 0},         // checks its own arguments
    {17, "sampletypes", 2, 0xF, 1, 0},
    {18, "samplelen", 2, 0x0, 0, 99},          // a wrong name length: measured by the engine
    {19, "samplegone", 2 | 0x2000, 0x0, 0, 0}, // not available
    {20, "samplereturnvar", 2, 0x1, 1, 0},
    {21, "samplearrswap", 2, 0x003, 2, 0},
    {22, "samplearrconv", 2, 0x03, 2, 0},
    {23, "sampledescribe", 2, 0x3, 1, 0},
    {24, "samplearrinit", 2, 0x03, 2, 0},
    {25, "samplearrfree", 2, 0x0, 0, 0},
    {26, "sampleinstance", 2, 0x0, 0, 0},
    {27, "samplerecord", 2, 0x0, 0, 0},
    {28, "samplevarw", 2, 0x05, 2, 0},
    {29, "samplearrget", 2, 0x0003, 0x0202, 0},  // array, request; two optional subscripts
    {30, "samplemakekeep", 2, 0x1, 1, 0},
    {31, "samplebufcopy", 2, 0x010, 2, 0},
    {32, "samplearrdel", 2, 0x03, 2, 0},
};
#elif SAMPLE_KIND == 2
const Function kFunctions[] = {
    {0, "twosum", 2, 0x00, 2, 0},
    {1, "twocat", 2, 0x11, 2, 0},
    {2, "twoarr", 2, 0x3, 1, 0},
    {3, "twomake", 2, 0x0, 1, 0},
    {4, "twobadmake", 2, 0x0, 0, 0},
    {5, "twofloat", 2, 0x2, 1, 0},
    {6, "twotype", 2, 0x5, 1, 0},
    {7, "twoarrbad", 2, 0x3, 1, 0},
    {8, "twofail", 2, 0x1, 1, 0},
};
#elif SAMPLE_KIND == 1
const Function kFunctions[] = {
    {0, "onecat", 2, 0, 0x0500, 0},
    {1, "oneint", 2, 0, 0, 0},
    {2, "onefloat", 2, 0, 0, 0},
    {3, "onefail", 2, 0, 0, 0},
};
#else
const Function kFunctions[] = {
    {0, "wideecho", 2, 0x5, 1, 0},
    {1, "widesum", 2, 0x00, 2, 0},
};
#endif

constexpr int kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

// Results: a value record of the extender's own (kinds 4 and 5).
[[maybe_unused]] long AnswerInt(void *answer, VorelExtServices *svc, long v, long status = 0) {
    VorelExtValue r{};
    r.type = VK_INT;
    r.i = v;
    return reinterpret_cast<VorelExtAnswer>(answer)(status, 0, svc, &r);
}

[[maybe_unused]] long AnswerText(void *answer, VorelExtServices *svc, const char *text, long status = 0) {
    VorelExtValue r{};
    r.type = VK_STRING;
    r.addr = (uint32_t)(uintptr_t)text;
    return reinterpret_cast<VorelExtAnswer>(answer)(status, 0, svc, &r);
}

std::string t_text;  // results stay valid until the next call
std::wstring t_wtext;

#if SAMPLE_KIND == 4 && !defined(SAMPLE_WIDE)
[[maybe_unused]] long CallFunction(long own, void *answer, VorelExtServices *svc, DWORD *instance, VorelExtValue *a, long argc,
                  VorelExtValue *) {
    HGLOBAL engine = svc->engine;
    auto varHandler = reinterpret_cast<VarHandlerFn>(svc->varHandler);
    auto arrHandler = reinterpret_cast<ArrHandlerFn>(svc->arrHandler);
    auto arrays = reinterpret_cast<ArrayServicesFn>(svc->arrayServices);
    auto text = [&](int n) { return reinterpret_cast<const char *>((uintptr_t)a[n].addr); };
    switch (own) {
    case 0:
        return AnswerInt(answer, svc, a[0].i + a[1].i);
    case 1:
        t_text = std::string(text(0)) + text(1);
        return AnswerText(answer, svc, t_text.c_str());
    case 2: {
        VorelExtValue r{};
        t_wtext = std::wstring(reinterpret_cast<const wchar_t *>((uintptr_t)a[0].addr)) + L"!";
        r.type = VK_WSTRING;
        r.addr = (uint32_t)(uintptr_t)t_wtext.c_str();
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &r);
    }
    case 3: {
        VorelExtValue r{};
        r.type = VK_FLOAT;
        r.d = a[0].d / 2;
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &r);
    }
    case 4: {
        // A failure: the status and its text.
        VorelExtValue r{};
        r.addr = (uint32_t)(uintptr_t)text(1);
        return reinterpret_cast<VorelExtAnswer>(answer)(a[0].i, 0, svc, &r);
    }
    case 5:
        return a[0].i;  // a status without a result
    case 6: {
        // Writes value + index into every element of a one-dimensional array.
        VorelArrayInfo info{};
        if (arrays(engine, &a[0], sizeof a[0], &info, sizeof info, 1)) return -1;
        for (uint32_t i = 0; i < info.dims[0]; ++i) {
            VorelExtValue v{};
            v.type = VK_INT;
            v.i = a[1].i + (long)i;
            long st = arrHandler(engine, &a[0], i, 0, 0, 0, 0, &v, sizeof v, 2);
            if (st) return AnswerInt(answer, svc, -st);
        }
        return AnswerInt(answer, svc, (long)info.dims[0]);
    }
    case 7: {
        // A new array of n elements holding i * i.
        VorelExtValue arr{};
        uint32_t dims[5] = {(uint32_t)a[0].i, 0, 0, 0, 0};
        long st = arrays(engine, &arr, sizeof arr, dims, sizeof dims, 2);
        if (st) return AnswerInt(answer, svc, 1000 + st);
        for (long i = 0; i < a[0].i; ++i) {
            VorelExtValue v{};
            v.type = VK_INT;
            v.i = i * i;
            arrHandler(engine, &arr, (unsigned)i, 0, 0, 0, 0, &v, sizeof v, 2);
        }
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &arr);
    }
    case 8: {
        VorelExtValue v = a[1];
        v.engineUse = 0;
        return AnswerInt(answer, svc, varHandler(engine, text(0), &v, sizeof v, 2));
    }
    case 9: {
        VorelExtValue v{};
        long st = varHandler(engine, text(0), &v, sizeof v, (unsigned)a[1].i);
        if (st) return AnswerInt(answer, svc, 1000 + st);
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &v);
    }
    case 10: {
        auto services = reinterpret_cast<ServicesFn>(svc->dllServices);
        long p3 = argc > 3 ? a[3].i : 0, p4 = argc > 4 ? a[4].i : 0;
        return AnswerInt(answer, svc, services(engine, (short)a[0].i, text(1), text(2), p3, p4));
    }
    case 11: {
        auto ans = reinterpret_cast<VorelExtAnswer>(answer);
        VorelExtValue r{};
        switch (a[0].i) {
        case 0: return ans(0, 0, svc, nullptr);             // no result record
        case 1: r.type = VK_STRING; return ans(0, 0, svc, &r);  // no string address
        case 2: {
            VorelExtServices other = *svc;                  // a record the engine never made
            r.type = VK_INT;
            return ans(0, 0, &other, &r);
        }
        case 3:
            t_wtext = L"in the integer";
            r.type = VK_WSTRING_IN_INT;
            r.i = (int32_t)(uintptr_t)t_wtext.c_str();
            return ans(0, 0, svc, &r);
        case 4:
            t_text = "55: " + std::string(3000, 'x');       // longer than any error block
            r.addr = (uint32_t)(uintptr_t)t_text.c_str();
            return ans(-1, 0, svc, &r);
        case 5: r.type = VK_OBJECT | VK_OBJOWN; return ans(0, 0, svc, &r);
        case 6: r.type = VK_INT; r.i = 5; return ans(-2, 0, svc, &r);  // a number with a failure
        case 8:                                              // a COM variant
            r.type = VK_OBJECT;
            r.var.vt = VT_I4;
            r.var.lVal = 77;
            return ans(0, 0, svc, &r);
        default: return ans(-1, 0, svc, nullptr);           // a failure without text
        }
    }
    case 12:
        return AnswerInt(answer, svc,
                         reinterpret_cast<BinaryFn>(svc->binaryServices)(engine, (unsigned)a[1].i, a[2].i, a[0].i));
    case 13:
        return AnswerInt(answer, svc, 1);
    case 14:
        reinterpret_cast<StoreFn>(svc->storeErrorInfo)(engine, text(0));
        return a[1].i;
    case 16:
        return AnswerInt(answer, svc, argc);
    case 17:
        return AnswerInt(answer, svc, (long)(a[0].type | (a[0].addr ? 0x10000 : 0)));
    case 18:
        return AnswerInt(answer, svc, 9);
    case 20: {
        // Hands back the array a variable holds (the engine copes with the
        // second holder).
        VorelExtValue v{};
        long st = varHandler(engine, text(0), &v, sizeof v, 1);
        if (st) return AnswerInt(answer, svc, 1000 + st);
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &v);
    }
    case 21:
        return AnswerInt(answer, svc,
                         reinterpret_cast<SwapFn>(svc->arraySwap)(engine, &a[0], sizeof a[0], 0, 0, 0, 0, 0,
                                                                  (unsigned)a[1].i, 0, 0, 0, 0));
    case 22: {
        auto fn = reinterpret_cast<ArrayConvertFn>(a[1].i ? svc->arrayToUnicode : svc->arrayToAnsi);
        return AnswerInt(answer, svc, fn(engine, &a[0], sizeof a[0]));
    }
    case 23: {
        VorelArrayInfo info{};
        long st = arrays(engine, &a[0], sizeof a[0], &info, sizeof info, 1);
        char buf[96];
        snprintf(buf, sizeof buf, "%ld:%u:%u,%u:%u", st, info.ndims, info.dims[0], info.dims[1], info.count);
        t_text = buf;
        return AnswerText(answer, svc, t_text.c_str());
    }
    case 24: {
        VorelExtValue v{};
        v.type = VK_INT;
        v.i = a[1].i;
        return AnswerInt(answer, svc, arrays(engine, &a[0], sizeof a[0], &v, sizeof v, 3));
    }
    case 25: {
        VorelExtValue arr{};
        uint32_t dims[5] = {3, 0, 0, 0, 0};
        long made = arrays(engine, &arr, sizeof arr, dims, sizeof dims, 2);
        long freed = arrays(engine, &arr, sizeof arr, nullptr, 0, 4);
        return AnswerInt(answer, svc, made * 100 + freed * 10 + (long)arr.type);
    }
    case 26:
        return AnswerInt(answer, svc, (long)++*instance);
    case 27: {
        char buf[96];
        snprintf(buf, sizeof buf, "%u,%u,%d,%d", svc->version, svc->size, svc->engine != nullptr,
                 svc->result != nullptr);
        t_text = buf;
        return AnswerText(answer, svc, t_text.c_str());
    }
    case 28: {
        VorelExtValue v{};
        long st = reinterpret_cast<VarHandlerWFn>(svc->varHandlerW)(
            engine, reinterpret_cast<const WCHAR *>((uintptr_t)a[0].addr), &v, sizeof v, (unsigned)a[1].i);
        if (st) return AnswerInt(answer, svc, 1000 + st);
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &v);
    }
    case 29: {
        VorelExtValue v{};
        unsigned s1 = argc > 2 ? (unsigned)a[2].i : 0, s2 = argc > 3 ? (unsigned)a[3].i : 0;
        long st = arrHandler(engine, &a[0], s1, s2, 0, 0, 0, &v, sizeof v, (unsigned)a[1].i);
        if (st) return AnswerInt(answer, svc, 1000 + st);
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &v);
    }
    case 30: {
        // Creates an array and stores it into the variable named by the
        // argument, then answers its element count.
        VorelExtValue arr{};
        uint32_t dims[5] = {2, 2, 0, 0, 0};
        long st = arrays(engine, &arr, sizeof arr, dims, sizeof dims, 2);
        if (st) return AnswerInt(answer, svc, 1000 + st);
        return AnswerInt(answer, svc, varHandler(engine, text(0), &arr, sizeof arr, 2));
    }
    case 31: {
        // Copies the text into the buffer whose handle the variable holds.
        auto services = reinterpret_cast<ServicesFn>(svc->dllServices);
        const char *t = text(1);
        return AnswerInt(answer, svc, services(engine, 28, t, reinterpret_cast<const char *>(strlen(t)), 0, a[0].i));
    }
    case 32:
        return AnswerInt(answer, svc, arrHandler(engine, &a[0], (unsigned)a[1].i, 0, 0, 0, 0, nullptr, 0, 3));
    default:
        return -3;
    }
}
#elif SAMPLE_KIND == 2
VorelExtArg t_elements[8];

[[maybe_unused]] long CallFunction(long own, void *answer, VorelExtServices *svc, DWORD *, VorelExtArg *a, long, VorelExtArg *) {
    auto ans = reinterpret_cast<VorelExtAnswerArg>(answer);
    VorelExtArg r{};
    switch (own) {
    case 0:
        r.type = VK_INT;
        r.i = a[0].i + a[1].i;
        return ans(0, 0, svc, &r);
    case 1:
        t_text = std::string(reinterpret_cast<const char *>((uintptr_t)a[0].addr)) +
                 reinterpret_cast<const char *>((uintptr_t)a[1].addr);
        r.type = VK_STRING;
        r.addr = (uint32_t)(uintptr_t)t_text.c_str();
        return ans(0, 0, svc, &r);
    case 2: {
        // Changes elements 0 and 2 of the array argument; element 1 is
        // written back unchanged.
        VorelExtArrayArg &arr = reinterpret_cast<VorelExtArrayArg &>(a[0]);
        VorelExtArg *el = reinterpret_cast<VorelExtArg *>((uintptr_t)arr.addr);
        long count = 1;
        for (int i = 0; i < arr.ndims; ++i) count *= arr.dims[i];
        if (count > 0) {
            el[0].type = VK_INT;
            el[0].i = el[0].i * 10;
        }
        if (count > 2) {
            t_text = std::string(el[2].addr ? reinterpret_cast<const char *>((uintptr_t)el[2].addr) : "") + "!";
            el[2].type = VK_STRING;
            el[2].addr = (uint32_t)(uintptr_t)t_text.c_str();
        }
        r.type = VK_INT;
        r.i = count;
        return ans(0, 0, svc, &r);
    }
    case 3:
    case 4: {
        VorelExtArrayArg &arr = reinterpret_cast<VorelExtArrayArg &>(r);
        long n = own == 3 ? a[0].i : 0;
        if (n > 8) n = 8;
        arr.type = VK_ARRAY;
        arr.ndims = own == 3 ? 1 : 0;
        arr.dims[0] = (uint16_t)n;
        for (long i = 0; i < n; ++i) {
            t_elements[i] = VorelExtArg{};
            t_elements[i].type = VK_INT;
            t_elements[i].i = 100 + i;
        }
        arr.addr = (uint32_t)(uintptr_t)t_elements;
        return ans(0, 0, svc, &r);
    }
    case 5:
        r.type = VK_FLOAT;
        r.d = a[0].d * 2;
        return ans(0, 0, svc, &r);
    case 6:
        r.type = VK_INT;
        r.i = (int32_t)a[0].type;
        return ans(0, 0, svc, &r);
    case 7: {
        VorelExtArrayArg &arr = reinterpret_cast<VorelExtArrayArg &>(a[0]);
        VorelExtArg *el = reinterpret_cast<VorelExtArg *>((uintptr_t)arr.addr);
        el[0].type = VK_ARRAY;  // refused on return: the element stays
        el[1].type = VK_STRING;
        el[1].addr = (uint32_t)(uintptr_t)"x";
        r.type = VK_INT;
        r.i = 1;
        return ans(0, 0, svc, &r);
    }
    case 8:
        r.addr = (uint32_t)(uintptr_t)reinterpret_cast<const char *>((uintptr_t)a[0].addr);
        return ans(-2, 0, svc, &r);
    default:
        return -3;
    }
}
#elif SAMPLE_KIND == 1
long CallLegacy(long own, void *answer, VorelExtServices *svc, const char *s[5]) {
    auto ans = reinterpret_cast<VorelExtAnswer1>(answer);
    switch (own) {
    case 0:
        t_text = std::string(s[0]) + s[1] + s[2] + s[3] + s[4];
        return ans(0, 0, svc, 1, 0, t_text.c_str());
    case 1: return ans(0, 0, svc, 0, 42, nullptr);
    case 2: return ans(0, 0, svc, 2, 0, "2.5");
    case 3: return ans(-1, 0, svc, 0, 0, "77: legacy failure");
    default: return -3;
    }
}
#else
[[maybe_unused]] long CallFunction(long own, void *answer, VorelExtServices *svc, DWORD *, VorelExtValue *a, long,
                  VorelExtValue *) {
    switch (own) {
    case 0: {
        VorelExtValue r{};
        t_wtext = L"w:" + std::wstring(reinterpret_cast<const wchar_t *>((uintptr_t)a[0].addr));
        r.type = VK_WSTRING;
        r.addr = (uint32_t)(uintptr_t)t_wtext.c_str();
        return reinterpret_cast<VorelExtAnswer>(answer)(0, 0, svc, &r);
    }
    case 1: return AnswerInt(answer, svc, a[0].i + a[1].i);
    default: return -3;
    }
}
#endif

template <class Rec>
void FillRecord(Rec &rec, const Function &f) {
    rec.id = f.own;
    rec.kind = f.kind;
    rec.maskLow = f.mask;
    rec.maskHigh = 0;
    rec.count = f.count;
}

}  // namespace

extern "C" {

#ifndef SAMPLE_KIND1_NO_QUERY
#if SAMPLE_KIND != 1
#ifdef SAMPLE_WIDE
long __stdcall VorelExtenderQueryW(unsigned request, void *, unsigned) {
    return request == 1 ? SAMPLE_VERSION : request == 2 ? 5 : 0;
}
#else
long __stdcall VorelExtenderQuery(unsigned request, void *, unsigned) {
#ifdef SAMPLE_BAD_KIND
    return request == 1 ? SAMPLE_VERSION : request == 2 ? 7 : 0;
#else
    return request == 1 ? SAMPLE_VERSION : request == 2 ? SAMPLE_KIND : 0;
#endif
}
#endif
#endif
#endif

#if SAMPLE_KIND == 1
long __stdcall VorelExtender(HWND, HINSTANCE, DWORD, long func, void *a5, void *a6,
                                                   DWORD *, void *a8, void *a9, void *a10, void *a11, void *a12) {
    if (func == VOREL_EXT_ENUMERATE1) {
        long index = (long)(intptr_t)a9;
        if (index >= kFunctionCount) return 0;
        VorelExtFunction1 &rec = *static_cast<VorelExtFunction1 *>(a8);
        rec.id = (uint16_t)kFunctions[index].own;
        rec.kind = 2;
        rec.count = kFunctions[index].count;
        strcpy(rec.name, kFunctions[index].name);
        rec.nameLen = (uint16_t)strlen(rec.name);
        return 1;
    }
    if (func == VOREL_EXT_SHUTDOWN1) return 0;
    const char *s[5] = {static_cast<const char *>(a8), static_cast<const char *>(a9), static_cast<const char *>(a10),
                        static_cast<const char *>(a11), static_cast<const char *>(a12)};
    return CallLegacy(func, a5, static_cast<VorelExtServices *>(a6), s);
}
#elif !defined(SAMPLE_NO_ENTRY)
#ifdef SAMPLE_WIDE
long __stdcall VorelExtender2W(HWND, HINSTANCE, DWORD, long func, void *answer,
                                                     VorelExtServices *svc, DWORD *instance, void *a8, long a9,
                                                     void *a10) {
#else
long __stdcall VorelExtender2(HWND, HINSTANCE, DWORD, long func, void *answer,
                                                    VorelExtServices *svc, DWORD *instance, void *a8, long a9,
                                                    void *a10) {
#endif
    switch (func) {
    case VOREL_EXT_INITIALIZE:
#ifdef SAMPLE_DEP
        SampleDependency();
#endif
#ifdef SAMPLE_REFUSE
#ifdef SAMPLE_WIDE
        wcscpy(static_cast<wchar_t *>(a8), L"The sample refuses to load");
#else
        strcpy(static_cast<char *>(a8), "The sample refuses to load");
#endif
        return -1;
#endif
        *instance = 0;
        return 0;
    case VOREL_EXT_ENUMERATE: {
#ifdef SAMPLE_MANY
        if (a9 >= SAMPLE_MANY) return 0;
        VorelKeyword &rec = *static_cast<VorelKeyword *>(a8);
        rec.id = (uint32_t)a9;
        rec.kind = 2;
        rec.count = 0;
        snprintf(rec.name, sizeof rec.name, SAMPLE_PREFIX "%03ld", a9);
        rec.nameLen = (uint16_t)strlen(rec.name);
        return 1;
#else
#ifdef SAMPLE_ENUM_FAIL
        if (a9 >= 1) return -1;
#endif
        if (a9 >= kFunctionCount) return 0;
        const Function &f = kFunctions[a9];
#ifdef SAMPLE_WIDE
        VorelExtFunctionW &rec = *static_cast<VorelExtFunctionW *>(a8);
        FillRecord(rec, f);
        MultiByteToWideChar(CP_ACP, 0, f.name, -1, rec.name, 31);
        rec.nameLen = (uint16_t)wcslen(rec.name);
#else
        VorelKeyword &rec = *static_cast<VorelKeyword *>(a8);
        FillRecord(rec, f);
        snprintf(rec.name, sizeof rec.name, "%s", f.name);
        rec.nameLen = f.nameLen ? f.nameLen : (uint16_t)strlen(rec.name);
#endif
        return 1;
#endif
    }
    case VOREL_EXT_SHUTDOWN:
        return 0;
    default:
#ifdef SAMPLE_MANY
        (void)instance;
        (void)a8;
        (void)a9;
        (void)a10;
        return reinterpret_cast<VorelExtAnswer>(answer) ? AnswerInt(answer, svc, func) : 0;
#else
#if SAMPLE_KIND == 2
        return CallFunction(func, answer, svc, instance, static_cast<VorelExtArg *>(a8), a9,
                            static_cast<VorelExtArg *>(a10));
#else
        return CallFunction(func, answer, svc, instance, static_cast<VorelExtValue *>(a8), a9,
                            static_cast<VorelExtValue *>(a10));
#endif
#endif
    }
}
#endif

}  // extern "C"
