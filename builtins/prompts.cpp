// The ready-made prompts. Cancel in any of them is code 9999, which the
// script's cancel handler may take.
#include "console.h"
#include "dispatch.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "pump.h"
#include "registry.h"
#include "values.h"
#include <mmsystem.h>

namespace vorel {

namespace {

// After a prompt: 20 ms of message processing, then the cursor as it was.
void AfterPrompt(Context *c) {
    WaitWithPump(c, 20);
    SetCursor(c->curCursor);
}

void AskYesNo(Context *c, int, int, VorelValue *args, VorelValue &result, bool) {
    if (!ToWide(c, args[1]) || !ToWide(c, args[2])) {
        if (!Failed(c)) SetError(c, msg::NotConvertibleToUnicode);
        return;
    }
    if (Unattended(c)) {
        // Yes is the default button.
        ConsoleBox(c, Utf8(HeapWStr(c, args[1].v.wstr)), Utf8(HeapWStr(c, args[2].v.wstr)), "Yes");
        ValueSetInt(c, result, 1);
        return;
    }
    if (c->sounds) PlaySoundA("SystemQuestion", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
    int answer = MessageBoxW(c->ownerWindow, HeapWStr(c, args[2].v.wstr), HeapWStr(c, args[1].v.wstr),
                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TASKMODAL);
    AfterPrompt(c);
    if (answer == IDYES) ValueSetInt(c, result, 1);
    else if (answer == IDNO) ValueSetInt(c, result, 0);
    else SetError(c, msg::UserCancel);
}

}  // namespace

const BuiltinEntry kPromptFunctions[] = {
    {kw::askyesno, AskYesNo},
};

VOREL_BUILTIN_FAMILY(prompts, kPromptFunctions);

}  // namespace vorel
