// The tokenizer: turns the current statement into tokens on demand, and the
// keyword lookup shared with the rest of the engine.
#pragma once
#include "context.h"

namespace vorel {

// Whether the current token is keyword `id` (an operator, a delimiter, a word).
inline bool TokenIs(const Context *c, int id) { return c->tokClass == TC_KEYWORD && c->tokId == id; }

void GetToken(Context *c);
// The token cache entry of the line at c->lineStart of the current buffer
// (emptied when it held another line); set c->tcLine to it while the line's
// statement runs.
CachedLine *BeginCachedLine(Context *c);
void GetStringToken(Context *c);
void Putback(Context *c);

// Looks up the keyword at `p` (word mode for names, operator mode for
// punctuation). On success sets *id and *len (bytes matched).
bool LookupKeyword(Context *c, const char *p, bool wordMode, int *id, int *len);
// Builds the first-character index and checks the table once per process.
void BuildKeywordIndex();
// The entry of any identifier (built-in, host, user-defined, extender);
// nullptr when it has none.
const VorelKeyword *KeywordEntry(Context *c, int id);
// Kind of a built-in keyword, or ~0u for identifiers outside the table.
uint32_t KeywordKind(int id);

// Starts tokenizing `text` (a statement inside the context's line buffer).
inline void BeginStatement(Context *c, char *text) {
    c->cursor = text;
    c->tokStart = text;
    c->tokClass = TC_NONE;
    c->tokId = 0;
    c->prevClass = TC_NONE;
    c->prevId = 0;
    c->addrPending = 0;
    c->scratchLookup = 0;
}

}  // namespace vorel
