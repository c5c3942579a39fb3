// Opening the clipboard, shared by the clipboard family and the binary
// buffers' clipboard functions.
#pragma once
#include "kit.h"

namespace vorel::clip {

// Opens the clipboard for `owner`: up to 30 attempts a second apart
// (another program may hold it), the wait ending when the run is stopped.
// Fails with `failure` when it stays closed.
bool Open(Call &k, HWND owner, unsigned failure);

// Closes the clipboard when it goes out of scope.
struct Opened {
    ~Opened() { CloseClipboard(); }
};

// Placing data needs an owner window: the host's, or a message-only window
// made for the call and destroyed with this.
struct Owner {
    HWND made = nullptr;
    HWND Get(Context *c);
    ~Owner() {
        if (made) DestroyWindow(made);
    }
};

}  // namespace vorel::clip
