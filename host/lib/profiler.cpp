// The sampling profiler. Each sample suspends the target thread, reads its
// context and resumes it; the sampler asks for a one-millisecond timer so
// that its sleeps are that short. Addresses are named after the run, by the
// COFF symbol table of the module's file (which this project's programs and
// library keep, static functions included) or else by its exports.
#include "profiler.h"

#include <cxxabi.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace vorel {

namespace {

// One named function address, relative to its module's base.
struct Symbol {
    DWORD rva;
    std::string name;
};

// A "__Z" name loses one underscore before demangling, so "__ZN3fooEv" becomes "foo()"; one that
// will not demangle comes back with that underscore removed. Other names lose a leading underscore
// and a stdcall "@n" suffix, so "_Foo@8" becomes "Foo".
std::string Demangle(std::string name) {
    if (name.size() > 2 && name[0] == '_' && name[1] == '_' && name[2] == 'Z') name.erase(0, 1);
    if (name.size() > 1 && name[0] == '_' && name[1] == 'Z') {
        int status = 0;
        char *d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (d && status == 0) {
            std::string s = d;
            free(d);
            return s;
        }
        free(d);
        return name;
    }
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    size_t at = name.find('@');  // stdcall decoration
    if (at != std::string::npos && at > 0) name.resize(at);
    return name;
}

// Function symbols of a module's file, by relative address.
std::vector<Symbol> FileSymbols(const std::string &path) {
    // Reads the whole file; any header or table that would run past its end yields an empty list.
    std::vector<Symbol> out;
    std::ifstream f(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), {});
    if (data.size() < sizeof(IMAGE_DOS_HEADER)) return out;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(data.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || (size_t)dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32) > data.size())
        return out;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(data.data() + dos->e_lfanew);
    const IMAGE_FILE_HEADER &fh = nt->FileHeader;
    size_t sectionsAt = (size_t)dos->e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER) + fh.SizeOfOptionalHeader;
    if (sectionsAt + (size_t)fh.NumberOfSections * sizeof(IMAGE_SECTION_HEADER) > data.size()) return out;
    auto sections = reinterpret_cast<const IMAGE_SECTION_HEADER *>(data.data() + sectionsAt);
    // COFF symbol records are 18 bytes each and the string table follows the last one; the extra 4
    // bytes cover its length field.
    size_t symAt = fh.PointerToSymbolTable, count = fh.NumberOfSymbols;
    if (!symAt || !count || symAt + count * 18 + 4 > data.size()) return out;
    size_t strAt = symAt + count * 18;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *rec = reinterpret_cast<const unsigned char *>(data.data() + symAt + i * 18);
        DWORD value;
        short section;
        WORD type;
        memcpy(&value, rec + 8, 4);
        memcpy(&section, rec + 12, 2);
        memcpy(&type, rec + 14, 2);
        unsigned char aux = rec[17];
        // Only symbols whose derived-type bits mark a function and whose section number names a
        // real section are kept; section numbers start at 1.
        if ((type & 0x30) == 0x20 && section > 0 && section <= fh.NumberOfSections) {
            std::string name;
            DWORD zero, off;
            memcpy(&zero, rec, 4);
            memcpy(&off, rec + 4, 4);
            // A name whose first four bytes are zero is an offset into the string table; otherwise
            // it is stored inline in up to 8 bytes with no required NUL.
            if (zero == 0) {
                if (strAt + off < data.size()) name = data.c_str() + strAt + off;
            } else {
                name.assign(reinterpret_cast<const char *>(rec), strnlen(reinterpret_cast<const char *>(rec), 8));
            }
            // The relative address is the section's address plus the symbol's offset within it.
            out.push_back({sections[section - 1].VirtualAddress + value, Demangle(name)});
        }
        // Auxiliary records follow their symbol and are skipped.
        i += aux;
    }
    return out;
}

// Exported functions of a loaded module, by relative address.
std::vector<Symbol> ExportSymbols(HMODULE m) {
    // Reads the export directory of the image as mapped in memory; a module without one yields
    // nothing.
    std::vector<Symbol> out;
    auto base = reinterpret_cast<const unsigned char *>(m);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!dir.VirtualAddress || !dir.Size) return out;
    auto exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    auto names = reinterpret_cast<const DWORD *>(base + exp->AddressOfNames);
    auto ordinals = reinterpret_cast<const WORD *>(base + exp->AddressOfNameOrdinals);
    auto functions = reinterpret_cast<const DWORD *>(base + exp->AddressOfFunctions);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
        // Name i maps through the ordinal table to its function's address; an address inside the
        // export directory itself is a forwarder string, not code.
        DWORD rva = functions[ordinals[i]];
        if (rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size) continue;  // forwarded
        out.push_back({rva, reinterpret_cast<const char *>(base + names[i])});
    }
    return out;
}

// Per-module cache built on demand in report.
struct Module {
    std::string file;  // base name
    std::vector<Symbol> symbols;
};

}  // namespace

// An interval of 0 becomes 1 ms.
Profiler::Profiler(DWORD threadId, unsigned intervalMs) : threadId_(threadId), intervalMs_(intervalMs ? intervalMs : 1) {}

Profiler::~Profiler() { stop(); }

// A second start while running does nothing; otherwise the target thread is opened with the rights
// sampling needs and the sampler thread begins.
bool Profiler::start() {
    if (thread_) return true;
    thread_ = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId_);
    if (!thread_) return false;
    stop_ = false;
    sampler_ = std::thread([this] { run(); });
    return true;
}

// Sets the stop flag, waits for the sampler to finish its current pass, then closes the thread
// handle; a second call returns at once.
void Profiler::stop() {
    if (!thread_) return;
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
    CloseHandle(thread_);
    thread_ = nullptr;
}

void Profiler::run() {
    // Asks for 1 ms timer resolution for the whole sampling run, ended by the matching
    // timeEndPeriod.
    timeBeginPeriod(1);
    while (!stop_) {
        Sleep(intervalMs_);
        // If the target thread cannot be suspended, sampling stops.
        if (SuspendThread(thread_) == (DWORD)-1) break;
        CONTEXT ctx{};
        // Only the control registers are requested, which include the instruction pointer Eip.
        ctx.ContextFlags = CONTEXT_CONTROL;
        BOOL got = GetThreadContext(thread_, &ctx);
        // The thread is resumed before the sample is counted, so it stays suspended only for the
        // context read.
        ResumeThread(thread_);
        if (got) {
            ++hits_[ctx.Eip];
            ++total_;
        }
    }
    timeEndPeriod(1);
}

// Names each sampled address, sums samples per module and function, and lists the top rows by
// count.
std::string Profiler::report(size_t top) const {
    std::map<HMODULE, Module> modules;
    std::map<std::string, std::pair<unsigned long, std::string>> byFunction;  // key -> samples, module
    for (const auto &[ip, n] : hits_) {
        MEMORY_BASIC_INFORMATION mbi{};
        std::string name, file = "?";
        // The allocation base of an address inside a loaded image is that module's handle; an
        // address that cannot be queried is filed under "?" as "(unknown)".
        if (VirtualQuery(reinterpret_cast<void *>((uintptr_t)ip), &mbi, sizeof mbi) && mbi.AllocationBase) {
            HMODULE m = static_cast<HMODULE>(mbi.AllocationBase);
            auto it = modules.find(m);
            if (it == modules.end()) {
                Module mod;
                char path[MAX_PATH + 1] = "";
                if (GetModuleFileNameA(m, path, sizeof path)) {
                    const char *slash = strrchr(path, '\\');
                    mod.file = slash ? slash + 1 : path;
                    mod.symbols = FileSymbols(path);
                    // The file's COFF symbols are preferred and exports are the fallback; the list
                    // is sorted by address for the search below.
                    if (mod.symbols.empty()) mod.symbols = ExportSymbols(m);
                    std::sort(mod.symbols.begin(), mod.symbols.end(),
                              [](const Symbol &a, const Symbol &b) { return a.rva < b.rva; });
                } else {
                    mod.file = "?";
                }
                it = modules.emplace(m, std::move(mod)).first;
            }
            file = it->second.file;
            DWORD rva = ip - (DWORD)(uintptr_t)m;
            const auto &syms = it->second.symbols;
            // The nearest symbol at or below the address names it: with symbols at 0x1000 and
            // 0x1200, relative address 0x1150 falls in the first; an address below every symbol
            // stays unnamed.
            auto s = std::upper_bound(syms.begin(), syms.end(), rva,
                                      [](DWORD r, const Symbol &sym) { return r < sym.rva; });
            if (s != syms.begin()) name = std::prev(s)->name;
        }
        if (name.empty()) name = "(unknown)";
        // The key "file!name" keeps same-named functions of different modules apart.
        auto &slot = byFunction[file + "!" + name];
        slot.first += n;
        slot.second = file;
    }
    std::vector<std::pair<unsigned long, std::string>> rows;
    for (const auto &[key, v] : byFunction) rows.push_back({v.first, key});
    // Rows sort by sample count, largest first; equal counts have no defined order.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::string out = "samples: " + std::to_string(total_) + "\n";
    char line[64];
    for (size_t i = 0; i < rows.size() && i < top; ++i) {
        const std::string &key = rows[i].second;
        size_t bang = key.find('!');
        // Percentages are of all samples, 0 when there are none; 250 of 1000 shows as 25.0%.
        snprintf(line, sizeof line, "%6.1f%% %8lu  ", total_ ? 100.0 * rows[i].first / total_ : 0.0, rows[i].first);
        // The key splits at its first '!', giving the function name first and the module in
        // brackets after.
        out += line + key.substr(bang + 1) + "  [" + key.substr(0, bang) + "]\n";
    }
    return out;
}

}  // namespace vorel
