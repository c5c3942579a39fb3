// The limit ArraySort is held to: std::sort of the same keys, timed in the
// same Wine process set-up. Integers compare as integers; texts compare by
// the user's locale (CompareStringW), as script comparisons of texts do;
// the integers are also sorted as 44-byte records keyed by one field, the
// shape of array elements. Prints one line per kind: "std::sort KIND N MS".
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static double Ms(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)f.QuadPart;
}

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000000;
    std::vector<int> ints(n);
    for (int i = 0; i < n; ++i) ints[i] = (int)(((long long)i * 7919 + 13) % 1000003);
    std::vector<std::wstring> texts(n);
    for (int i = 0; i < n; ++i) texts[i] = L"k" + std::to_wstring(ints[i]);
    // Array elements are 44-byte records; the integer key is one field.
    struct Record {
        uint8_t payload[24];
        int32_t key;
        uint32_t kind, str, wstr, obj;
    };
    static_assert(sizeof(Record) == 44, "a record is 44 bytes");
    std::vector<Record> records(n);
    for (int i = 0; i < n; ++i) {
        records[i] = Record{};
        records[i].key = ints[i];
        records[i].kind = 1;
    }
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    std::sort(ints.begin(), ints.end());
    QueryPerformanceCounter(&b);
    printf("std::sort integers %d %.0f\n", n, Ms(a, b));
    QueryPerformanceCounter(&a);
    std::sort(records.begin(), records.end(), [](const Record &x, const Record &y) { return x.key < y.key; });
    QueryPerformanceCounter(&b);
    printf("std::sort records %d %.0f\n", n, Ms(a, b));
    QueryPerformanceCounter(&a);
    std::sort(texts.begin(), texts.end(), [](const std::wstring &x, const std::wstring &y) {
        return CompareStringW(LOCALE_USER_DEFAULT, 0, x.c_str(), -1, y.c_str(), -1) == CSTR_LESS_THAN;
    });
    QueryPerformanceCounter(&b);
    printf("std::sort texts %d %.0f\n", n, Ms(a, b));
    return 0;
}
