/*
 * Loads the library's numbered message texts, letting a per-language file replace built-in texts
 * from the string table. Resolve finds the language file and records the result in process-wide
 * state. The search runs on the first load, after ResetLanguage, or when id 0 is requested. The
 * language comes from the settings file, then from the Windows INTL setting, and the file is
 * looked for beside the module and then on the search path. LoadMyString and LoadMyStringW accept
 * a replacement only when its printf placeholders match the built-in text's. Both turn "~" and "|"
 * into a line feed and a tab.
 */
#include "messages.h"
#include <shlobj.h>
#include <cstring>

namespace vorel {

namespace {

// Process-wide language state, written only by the resolver.
bool g_langResolved = false;
bool g_langFound = false;
char g_langFile[MAX_PATH];

// Marks the state resolved before searching, so a failed search is not repeated on every load.
void Resolve() {
    g_langResolved = true;
    g_langFound = false;
    char lang[64];
    std::string ini = SettingsFilePath();
    GetPrivateProfileStringA("MAIN", "Language", "", lang, sizeof lang, ini.c_str());
    // An empty Language entry falls back to the system INTL setting, whose default is enu.
    if (!lang[0]) GetProfileStringA("INTL", "sLanguage", "enu", lang, sizeof lang);
    // Covers an INTL entry that exists but is empty.
    if (!lang[0]) strcpy(lang, "enu");
    char name[96];
    snprintf(name, sizeof name, "ZOBDLANG.%s", lang);
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(g_module, path, MAX_PATH);
    // A result of MAX_PATH means the module path was cut short, so the look beside the module is
    // skipped.
    if (n > 0 && n < MAX_PATH) {
        char *slash = strrchr(path, '\\');
        // Checks that the directory plus the new file name fits before it overwrites the module's
        // own file name.
        if (slash && (size_t)(slash + 1 - path) + strlen(name) < MAX_PATH) {
            strcpy(slash + 1, name);
            if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
                strcpy(g_langFile, path);
                g_langFound = true;
                return;
            }
        }
    }
    char *part = nullptr;
    // Otherwise the standard search path is tried, and a nonzero result marks the file as found.
    if (SearchPathA(nullptr, name, nullptr, MAX_PATH, g_langFile, &part) > 0) g_langFound = true;
}

// Rewrites in place, one character for one, so the length returned equals the length given.
template <class Ch>
int Translate(Ch *buf, int len) {
    for (int i = 0; i < len; ++i) {
        if (buf[i] == Ch('~')) buf[i] = Ch('\n');
        else if (buf[i] == Ch('|')) buf[i] = Ch('\t');
    }
    return len;
}

// The next printf placeholder of a text from `i` on ("%%" is none): its
// start, and its end in *end; -1 when there is none.
template <class Ch>
int NextPlaceholder(const Ch *t, int n, int i, int *end) {
    for (; i < n; ++i) {
        if (t[i] != Ch('%')) continue;
        // "%%" is a literal percent and is stepped over as a pair.
        if (i + 1 < n && t[i + 1] == Ch('%')) {
            ++i;
            continue;
        }
        int k = i + 1;
        auto in = [&](const char *set) {
            for (; *set; ++set)
                if (t[k] == Ch(*set)) return true;
            return false;
        };
        while (k < n && in("-+ #0123456789*.hlLqjztI")) ++k;
        *end = k < n ? k + 1 : k;  // the conversion character
        return i;
    }
    return -1;
}

// Whether two texts hold the same placeholders in the same order.
template <class Ch>
bool SamePlaceholders(const Ch *a, int na, const Ch *b, int nb) {
    int i = 0, k = 0;
    for (;;) {
        int ea = 0, eb = 0;
        int pa = NextPlaceholder(a, na, i, &ea), pb = NextPlaceholder(b, nb, k, &eb);
        // Equal only when both texts run out together, so an extra placeholder on either side
        // fails.
        if (pa < 0 || pb < 0) return pa == pb;
        // Placeholders must match exactly, so "%d" and "%5d" differ.
        if (ea - pa != eb - pb) return false;
        for (int j = 0; j < ea - pa; ++j)
            if (a[pa + j] != b[pb + j]) return false;
        i = ea;
        k = eb;
    }
}

}  // namespace

std::string SettingsFilePath() {
    char dir[MAX_PATH];
    // Uses the per-user application data folder, or the Windows directory if that folder cannot be
    // found.
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, dir) == S_OK) {
        return std::string(dir) + "\\Skelter\\Settings\\ZOBBATCH.INI";
    }
    GetWindowsDirectoryA(dir, MAX_PATH);
    return std::string(dir) + "\\ZOBBATCH.INI";
}

void ResetLanguage() { g_langResolved = false; }

int LoadMessage(Context *c, unsigned id, char *buf, int size) {
    return LoadMyString(c, g_module, id, buf, size);
}

std::string Message(Context *c, unsigned id) {
    char buf[2048];
    int n = LoadMessage(c, id, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
}

}  // namespace vorel

using namespace vorel;

// No C++ exception may leave an exported entry point (the caller cannot
// unwind it); the loaders below use none, and the guard keeps it so.
extern "C" int __stdcall LoadMyString(void *, HINSTANCE instance, UINT id, char *buffer, int size) try {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    // An id of 0 forces a fresh language search even when one has already run.
    if (!g_langResolved || id == 0) Resolve();
    if (!instance) instance = g_module;
    if (id >= 100 && g_langFound) {
        char key[16];
        snprintf(key, sizeof key, "X%u", id);
        // The default "\x01" tells a missing key apart from an entry that is present but empty.
        DWORD n = GetPrivateProfileStringA("MAIN", key, "\x01", buffer, size, g_langFile);
        if (!(n == 1 && buffer[0] == '\x01')) {
            // Some texts are formats: a replacement must keep the built-in
            // text's placeholders, or it is not taken.
            char own[2048];
            int k = LoadStringA(instance, id, own, sizeof own);
            // Placeholders are compared on the raw texts, before "~" and "|" are rewritten.
            if (SamePlaceholders(buffer, (int)n, own, k > 0 ? k : 0)) return Translate(buffer, (int)n);
            buffer[0] = 0;
        }
    }
    // The built-in text is used for ids below 100, when there is no language file, or when the
    // replacement was refused.
    int n = LoadStringA(instance, id, buffer, size);
    if (n <= 0) { buffer[0] = 0; return 0; }
    return Translate(buffer, n);
} catch (...) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
}

extern "C" int __stdcall LoadMyStringW(void *, HINSTANCE instance, UINT id, WCHAR *buffer, int size) try {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (!g_langResolved || id == 0) Resolve();
    if (!instance) instance = g_module;
    if (id >= 100 && g_langFound) {
        WCHAR key[16], file[MAX_PATH];
        swprintf(key, 16, L"X%u", id);
        // The language file path is kept in ANSI, so it is converted for the wide profile call.
        MultiByteToWideChar(CP_ACP, 0, g_langFile, -1, file, MAX_PATH);
        DWORD n = GetPrivateProfileStringW(L"MAIN", key, L"\x01", buffer, size, file);
        if (!(n == 1 && buffer[0] == 1)) {
            WCHAR own[2048];
            int k = LoadStringW(instance, id, own, 2048);
            if (SamePlaceholders(buffer, (int)n, own, k > 0 ? k : 0)) return Translate(buffer, (int)n);
            buffer[0] = 0;
        }
    }
    int n = LoadStringW(instance, id, buffer, size);
    if (n <= 0) { buffer[0] = 0; return 0; }
    return Translate(buffer, n);
} catch (...) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
}
