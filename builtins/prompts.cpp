// The ready-made prompts. Cancel in any of them is code 9999, which the
// script's cancel handler may take.
#include "kit.h"
#include "console.h"
#include "pump.h"
#include <mmsystem.h>

namespace vorel {

namespace {

// After a prompt: 20 ms of message processing, then the cursor as it was.
void AfterPrompt(Context *c) {
    WaitWithPump(c, 20);
    SetCursor(c->curCursor);
}

void AskYesNo(Call &k) {
    Context *c = k.c;
    if (!k.AsWide(1) || !k.AsWide(2)) return;
    if (Unattended(c)) {
        // Yes is the default button.
        ConsoleBox(c, Utf8(k.WChars(1)), Utf8(k.WChars(2)), "Yes");
        k.SetInt(1);
        return;
    }
    if (c->sounds) PlaySoundA("SystemQuestion", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
    int answer = MessageBoxW(c->ownerWindow, k.WChars(2), k.WChars(1),
                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TASKMODAL);
    AfterPrompt(c);
    if (answer == IDYES) k.SetInt(1);
    else if (answer == IDNO) k.SetInt(0);
    else k.Fail(msg::UserCancel);
}

}  // namespace

const FamilyRow kPromptFunctions[] = {
    {kw::askyesno, AskYesNo},
};

VOREL_FAMILY(prompts, FamilyDef("prompts").Rows(kPromptFunctions));

}  // namespace vorel
