/*
 * Keeps a per-thread pointer to the context whose run is active.
 */
#include "active_run.h"

namespace vorel {

Context *&ActiveRun() {
    static thread_local Context *running = nullptr;
    return running;
}

}  // namespace vorel
