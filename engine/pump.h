// Keeping the host thread responsive: the message pump, the user break
// and waits that pump while they wait.
#pragma once
#include "context.h"
#include <cstdint>

namespace vorel {

void PumpMessages(Context *c, bool fast = false);
// Between statements: the break keys every time, the message queue only
// when some milliseconds have passed since the last look.
void PumpBetweenStatements(Context *c);
void CheckUserBreak(Context *c);
// Waits `ms` milliseconds by the tick count, processing window messages as
// they arrive and returning early when the run is stopped (a user break
// included). Uses no processor time while nothing happens; ends by giving
// up the time slice once.
void WaitWithPump(Context *c, DWORD ms);
void WaitWithPump64(Context *c, uint64_t ms);
// Sends a notification to the host call-back (negative function number):
// `text` goes in the argument field, `detail` (the statement of a statement
// notification) in the result field.
long NotifyHost(Context *c, long code, const char *text, const char *detail = nullptr);

}  // namespace vorel
