// Keeping the host thread responsive: the message pump, the user break
// and waits that pump while they wait.
#pragma once
#include "context.h"

namespace vorel {

void PumpMessages(Context *c, bool fast = false);
// Between statements: the break keys every time, the message queue only
// when some milliseconds have passed since the last look.
void PumpBetweenStatements(Context *c);
void CheckUserBreak(Context *c);
void WaitWithPump(Context *c, DWORD ms);
// Sends a notification to the host call-back (negative function number).
long NotifyHost(Context *c, long code, const char *text);

}  // namespace vorel
