// The context whose run is on this thread's stack. Call-backs that arrive
// through message processing (COM events) run script code only into it.
#pragma once
#include "context.h"

namespace vorel {

Context *&ActiveRun();

struct ActiveRunScope {
    Context *saved;
    explicit ActiveRunScope(Context *c) : saved(ActiveRun()) { ActiveRun() = c; }
    ~ActiveRunScope() { ActiveRun() = saved; }
    ActiveRunScope(const ActiveRunScope &) = delete;
    ActiveRunScope &operator=(const ActiveRunScope &) = delete;
};

}  // namespace vorel
