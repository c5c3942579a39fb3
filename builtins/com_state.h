// The object facility's own state in the context.
#pragma once
#include "kit.h"
#include <oaidl.h>

namespace vorel {

// Member names already turned into dispatch identifiers, by object and
// name. An entry also records the object's interface table, so an address
// reused by an object of another kind never finds a stale identifier; the
// entries of an object are forgotten when its last reference is released.
struct DispIdEntry {
    void *object;
    void *vtable;
    uint32_t hash;
    DISPID id;
    char name[32];  // lower case
};
constexpr int kDispIdCache = 64;

class EventSink;

struct ComState {
    uint8_t started;         // 1 started by the engine, 2 already running on the thread
    uint32_t tempColCount;   // numbers of ForEach's hidden enumerator variables
    EventSink *sinks;        // event connections, newest first
    const char *statementStart;  // where an assigning object path must begin
    DispIdEntry cache[kDispIdCache];
};

inline ComState &Com(Context *c) { return FamilyState<ComState>(c); }

// Forgets every remembered identifier of `object`.
void ForgetDispIds(Context *c, void *object);
// Closes every event connection (at termination).
void CloseAllEvents(Context *c);
// Closes the event connection of one object (when the script closes it).
void CloseEventsOf(Context *c, IUnknown *object);

}  // namespace vorel
