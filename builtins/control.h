// Engine settings of IntControl that families without a home of their own
// yet read (key sending, mouse, window searching and waiting).
#pragma once
#include "context.h"
#include <cstdint>

namespace vorel {

int32_t KeyDelayMs(Context *c);          // IntControl 35, first value
int32_t MouseDelayMs(Context *c);        // IntControl 35, second value
int32_t WindowRetrySeconds(Context *c);  // IntControl 46
int32_t WindowWaitDelayMs(Context *c);   // IntControl 70, wait delay
int32_t ActionDelayMs(Context *c);       // IntControl 70, action delay
bool SendKeysByInput(Context *c);        // IntControl 88

}  // namespace vorel
