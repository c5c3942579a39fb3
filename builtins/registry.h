// Registration of built-in function families. Each family source file ends
// in a table of (identifier, implementation) pairs and registers it with
//
//   VOREL_BUILTIN_FAMILY(strings, kStringFunctions);
//
// so that adding a family never touches the dispatcher. Registration runs
// while the module initialises, before any script can run.
#pragma once
#include "dispatch.h"
#include <cstddef>

namespace vorel {

struct BuiltinEntry {
    int id;
    Builtin fn;
};

// Records the entries; returns the number recorded. Two families naming the
// same identifier is a programming error: the first one stays and
// DuplicateBuiltin() reports the identifier (checked by the unit tests).
size_t RegisterBuiltins(const BuiltinEntry *entries, size_t count);
int DuplicateBuiltin();

}  // namespace vorel

#define VOREL_BUILTIN_FAMILY(name, table) \
    [[maybe_unused]] static const size_t vorel_family_##name = \
        ::vorel::RegisterBuiltins(table, sizeof(table) / sizeof((table)[0]))
