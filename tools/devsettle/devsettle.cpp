// Devsettle: asks the Plug and Play configuration manager whether device
// installations are pending, optionally waiting for them to finish, prints
// one line and reports the answer as its exit code for installation batch
// files:
//
//   Devsettle            only test
//   Devsettle /w         wait without limit
//   Devsettle /t:n       wait at most n milliseconds
//
// Exit codes: 0 nothing pending, 1 still pending, 2 the query failed,
// 3 a syntax error or an answer the tool does not know.
#include <windows.h>
#include <cfgmgr32.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

enum ExitCode : int { kSettled = 0, kPending = 1, kQueryFailed = 2, kOtherOutcome = 3 };

// Arguments are examined in a working buffer of this many wide characters,
// terminator included; longer ones are syntax errors.
constexpr size_t kArgumentBufferSize = 256;

int syntaxError() {
    std::fputs("\nSyntax Error\n", stdout);
    std::fputs("Syntax: Devsettle [/w]|[/t:timeout]\n", stdout);
    std::fputs("Where timeout = timeout in ms\n\n\n", stdout);
    std::fputs("On return sets ERRORLEVEL\n", stdout);
    std::fputs("0 = No plug and play in progress\n", stdout);
    std::fputs("1 = Plug and Play in Progress\n", stdout);
    std::fputs(">1 = Error number\n", stdout);
    return kOtherOutcome;
}

// Reads ":n" the way the format ":%d" does: a colon, optional white space,
// an optional sign and at least one decimal digit; whatever follows the
// digits is ignored. A number outside the range of a 32-bit signed integer
// is refused instead of wrapping.
bool readTimeout(const wchar_t *text, int32_t &value) {
    if (*text++ != L':') return false;
    while (std::iswspace(*text)) ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
    if (*text < L'0' || *text > L'9') return false;
    int64_t magnitude = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        magnitude = magnitude * 10 + (*text - L'0');
        if (magnitude > int64_t{INT32_MAX} + 1) return false;
    }
    const int64_t number = negative ? -magnitude : magnitude;
    if (number > INT32_MAX) return false;
    value = static_cast<int32_t>(number);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    // A negative time-out is passed on as the unsigned number with the same
    // bits (-1 is INFINITE); batch files rely on that.
    DWORD timeout = 0;

    for (int i = 1; i < argc; ++i) {
        const size_t length = wcsnlen(argv[i], kArgumentBufferSize);
        if (length >= kArgumentBufferSize) return syntaxError();
        wchar_t argument[kArgumentBufferSize];
        std::wmemcpy(argument, argv[i], length + 1);

        if (argument[0] != L'/') return syntaxError();
        const wchar_t letter = std::towupper(argument[1]);
        if (letter == L'T') {
            int32_t milliseconds = 0;
            if (!readTimeout(argument + 2, milliseconds)) return syntaxError();
            timeout = static_cast<DWORD>(milliseconds);
        } else if (letter == L'W') {
            timeout = INFINITE;
        } else {
            return syntaxError();
        }
    }

    const DWORD outcome = CMP_WaitNoPendingInstallEvents(timeout);
    const DWORD error = GetLastError();
    switch (outcome) {
    case WAIT_OBJECT_0:
        std::fputs("No Plug and Play in Progress\n", stdout);
        return kSettled;
    case WAIT_TIMEOUT:
        std::fputs("Plug and Play In Progress\n", stdout);
        return kPending;
    case WAIT_FAILED:
        std::printf("Failed to return PnP status: Error %lu \n", error);
        return kQueryFailed;
    default:
        return kOtherOutcome;
    }
}
