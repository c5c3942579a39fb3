// The engine context: all state of one script engine, held in the movable
// block the host allocates and passes as a handle. Every entry point locks
// the block for the duration of the call, so pointers into it are valid only
// within one call.
#pragma once
#include <windows.h>
#include <cstdint>
#include "vorel.h"

namespace vorel {

// Fixed limits. Buffers are sized so that the longest content plus its
// terminator always fits.
constexpr int kLineMax = 2048;          // bytes of one script line
constexpr int kLineBuf = kLineMax + 4;  // line, token text and substitution areas
constexpr int kLiteralMax = 2049;       // contents of one string literal
constexpr int kNameMax = 30;            // variable and routine names
constexpr int kTraceLineMax = 2048;     // statement text kept for the trace
constexpr int kWatchedBlocks = 4;       // heap strings whose freeing families watch
constexpr int kLocalNameMax = 25;       // names inside a user-defined function
constexpr int kStructDepth = 100;       // open structures
constexpr int kVarFrames = 101;         // frame 0 = main script, 1..100 routines
constexpr int kMaxUdf = 512;            // user-defined functions
constexpr int kMaxParams = 16;
constexpr int kMaxFiles = 128;
constexpr int kMaxBuffers = 128;
constexpr int kMaxExtenders = 10;
constexpr int kPathMax = 260;
constexpr int kIncludeDepth = 16;
// Evaluations open at once: expressions inside parentheses, subscripts and
// arguments, prefix operators, `execute`, counted through every routine
// and script call in progress, so that the deepest line at the deepest call
// stays well inside the thread's stack.
constexpr int kEvalNestMax = 256;
constexpr int kExtraInfoMax = 1024;
constexpr int kHostIdMax = 19;
constexpr uint16_t kNoSlot = 65535;
constexpr uint16_t kMainScript = 65535;  // running-function index of the main script

// Token classes.
enum TokenClass : uint8_t { TC_NONE = 0, TC_KEYWORD = 1, TC_VARIABLE = 2, TC_INTEGER = 3, TC_STRING = 4, TC_FLOAT = 5 };
constexpr int16_t kBareWordId = -1;  // 65535 as an unsigned 16-bit identifier

// Keyword identifier ranges.
constexpr int kHostKeywordBase = 1000;
constexpr int kUdfBase = 4000;
constexpr int kExtenderBase = 10000;

// One variable-table frame.
struct VarFrame {
    HGLOBAL handle;          // the table block (frame 0: the host's)
    VorelVarRecord *vars;    // locked address while a run or service holds it
    uint16_t capacity;
    uint16_t used;           // slot 0 is reserved, so the count starts at 1
    uint32_t bindCounter;
    uint32_t bindTick;
};

// A registered user-defined function or subroutine.
struct UdfEntry {
    char name[kNameMax + 2];
    uint8_t isSubroutine;
    uint8_t paramCount;
    char params[kMaxParams][kNameMax + 2];
    char path[kPathMax + 2];
    uint32_t bodyStart;      // position of the body in the script buffer
    HGLOBAL body;            // scrambled copy of the body plus the scrambled terminator
    uint32_t bodyLen;
};

// Kinds of structure frames besides the opener keywords (for, foreach,
// switch, while).
constexpr uint16_t kFrameIfThen = 10001;
constexpr uint16_t kFrameIfElse = 10002;
constexpr uint16_t kFrameGosubFalse = 29000;
constexpr uint16_t kFrameGosubTrue = 29001;
constexpr uint16_t kFrameGosubNone = 29003;
constexpr uint16_t kFrameCall = 226;
constexpr uint16_t kFrameRoutine = 29500;

// States of a structure frame.
enum FrameState : uint8_t {
    FS_RUNNING = 0,
    FS_UNMATCHED = 1,
    FS_SKIPPING = 2,
    FS_CONTINUE = 4,
    FS_BREAK = 8,
};

// One frame of the structure stack: one open block.
struct StructFrame {
    uint16_t kind;
    uint32_t resume;          // position to continue at (switch: high half of its value)
    uint32_t linePos;         // position of the opening line
    const uint8_t *script;    // buffer the frame belongs to
    uint16_t routine;         // running routine at the push (kMainScript for none)
    uint16_t inRoutine;
    uint8_t state;
    uint8_t savedBreakable;
    uint16_t slotA;           // loop variable, low half of a switch value, returned flag
    uint16_t slotB;           // hidden enumerator variable of a ForEach
    char loopVar[kNameMax + 2];  // For: the loop variable's name, to know its slot still holds it
};

// A line whose GoTo or GoSub has found its label once: later runs of the
// line go straight to the target.
struct JumpCacheEntry {
    const uint8_t *script;
    uint32_t linePos;
    uint32_t target;
};
constexpr int kJumpCacheSize = 64;

// Tokens of a line as read once, replayed when the same line (same buffer,
// same position, not the product of a substitution) is read again.
constexpr int kCachedTokenText = 31;
struct CachedToken {
    uint16_t start, end;      // offsets in the line buffer
    uint8_t cls;
    uint8_t textLen;
    int16_t id;
    uint16_t slot;            // variables: the slot found last time, in `frame`
    uint16_t frame;
    char text[kCachedTokenText + 1];  // variables: the name without the local prefix
};
constexpr int kCachedTokens = 24;
struct CachedLine {
    const uint8_t *script;
    uint32_t pos;
    uint32_t generation;
    uint16_t count;
    uint8_t plainWhenSkipped;  // 0 not known yet, 1 no structure word first, 2 a structure word
    CachedToken toks[kCachedTokens];
};
constexpr int kTokenCacheLines = 256;
constexpr size_t kFamilyStateBytes = 96 * 1024;  // room for the families' own state

// The context is built from named parts, so that what a call keeps of its
// caller, and what a run starts afresh, are a few whole-struct copies. Each
// part's fields are reached directly through the context (c->line).

// The text being read (a script buffer, a routine body or a called script)
// and the line in hand.
struct ReaderState {
    char scriptPath[kPathMax + 2];
    HGLOBAL scriptHandle;
    const uint8_t *script;    // scrambled text being read (script buffer or a body)
    uint32_t scriptLen;
    uint32_t scriptBase;      // position of script[0] in the scramble sequence
    uint32_t readPos;         // next byte to read
    uint32_t lineStart;       // position of the current line's first byte
    uint16_t runningUdf;      // routine whose body is read, kMainScript for a script
    char line[kLineBuf];
};

// The tokenizer's place in the line and the token in hand.
struct TokenState {
    char *cursor;
    char *tokStart;           // where the current token began (putback rewinds here)
    uint8_t tokClass;
    int16_t tokId;
    uint8_t prevClass;
    int16_t prevId;
    uint8_t addrPending;
    uint8_t scratchLookup;
    uint8_t objScratch;
    uint16_t tokSlot;         // slot of the variable token just scanned
    CachedLine *tcLine;       // cache entry of the statement being run, or none
    uint16_t tcNext;          // its token expected next
    char tokText[kLineBuf];
};

// The error and cancel handlers armed at one level of calls.
struct HandlerState {
    int8_t errorHandlerMode;  // 0 none, 1 GoTo, 2 GoSub, 3 function
    int8_t cancelHandlerMode; // the same; -1 inside routines (GoTo, never disarmed)
    char errorHandlerName[kNameMax + 2];
    char cancelHandlerName[kNameMax + 2];
};

// What a level of calls holds besides its reader, tokens and handlers.
struct LevelState {
    uint16_t curFrame;        // variable table in use
    uint8_t skipping;         // innermost block is being skipped
    int8_t heldIf;            // result of the last single-line If: -1 none, 0, 1
    uint8_t inBreakable;      // a loop or switch is open in the innermost routine level
    char assignName[kNameMax + 2];  // variable the current statement assigns, for error reports
};

// What every run starts afresh.
struct RunState {
    uint16_t error = 0;
    int32_t errorMode = 1;        // @CANCEL
    int32_t runResult = 0;
    int32_t finalError = 0;
    uint8_t pendingContinue = 0;  // a dialog already reported the error and chose to go on
    uint8_t handlerStopped = 0;   // a handler function ran inside the statement and ended the run
    uint8_t stopRequested = 0;
    uint8_t userBreak = 0;
    uint8_t showBreakMsg = 1;
    uint8_t inDefinition = 0;     // the scan is inside a #DefineFunction block
    uint16_t scriptDepth = 0;     // called scripts running
    uint16_t routineDepth = 0;    // routine calls running
    uint16_t funcDepth = 0;       // of them, functions with their own variable table
    uint16_t calledScripts = 0;
};

// The trace and the step debugger at one level of calls: a routine or a
// called script starts with both off and gives them back on return.
struct TraceLevel {
    int8_t traceMode = 0;         // 0 off, 1 full trace, 2 error dump
    int8_t debugMode = 0;         // 0 off, 1 step, -1 step through skipped statements too
    int8_t callerTraceMode = 0;   // the caller's mode and file, for DebugTrace(22)
    char traceFile[kPathMax] = {};
    char callerTraceFile[kPathMax] = {};
    char traceLine[kTraceLineMax + 2] = {};  // statement whose record is still to be written
};

// What the trace keeps for a whole run.
struct TraceRun {
    uint32_t options = 0;         // 1 no elapsed times, 2 errors only, 4 keyword index dump
    uint32_t startTick = 0;       // 0 until the first write
    uint16_t lastRoutine = 0xFFFF;  // routine of the last "In UDF" line
    uint8_t hasResult = 0;        // resultText belongs to traceLine
    uint8_t statementHook = 0;    // trace or debugger on: the statement hooks run
    uint8_t traced = 0;           // the statement running was announced to the trace
    uint16_t startDepth = 0;      // structure frames open when the run began
    char resultText[1400] = {};   // result of the statement in traceLine
    char debugResult[1400] = {};  // result of the statement the debugger let run
};

struct Context : ReaderState, TokenState, HandlerState, LevelState, RunState, TraceLevel {
    // Host binding.
    HWND hostWindow;
    HWND ownerWindow;
    VorelCallback callback;
    const VorelKeyword *hostKeywords;
    HGLOBAL selfHandle;
    char productName[kHostIdMax + 1];
    char settingsSection[kHostIdMax + 1];
    char settingsFile[kHostIdMax + 1];
    uint32_t notifyMask;
    uint32_t initialized;

    // Variable tables.
    VarFrame frames[kVarFrames];
    uint32_t bindCounter;

    // String heap.
    uint8_t *heapBase;
    // Strings a family keeps facts about (the item lists' last positions):
    // an entry is cleared when its block is freed, so the facts go with it.
    uint32_t watchedBlocks[kWatchedBlocks];
    // The string last appended to in place and its length, so that the next
    // append need not measure it (cleared when the block is freed).
    uint32_t appendBlock;
    uint32_t appendLen;
    uint32_t heapCommitted;
    uint32_t heapEnd;        // offset of the end marker
    uint8_t *heapDesc;

    // Error state kept from run to run.
    uint16_t savedError;
    uint16_t pendingLineError;
    int32_t lastError;
    int32_t realCode;
    uint16_t pendingFpError; // floating-point error noted by a math function, handed over after it
    char extraInfo[kExtraInfoMax + 1];
    char userMessage[256];    // text of the last ErrorEvent
    char pendingParams[kLineBuf];  // parameters the host gave for the next run
    uint8_t hasPendingParams;
    char backgroundLog[kPathMax];  // log file of background mode
    char buttonName[64];      // first button name set by ButtonNames, used once
    char lineText[kLineBuf];  // the failing line, for reports

    // Script state.
    uint32_t includeMode;
    uint8_t definitionIsSub;
    uint16_t udfCount;
    UdfEntry *udfs;           // allocated on the first definition
    HGLOBAL udfBlock;

    // Tokenizer state that is not per level.
    uint32_t tcGeneration;    // raised whenever cached readings may be stale
    char nameBuf[kNameMax + 8];
    char substBuf[kLineBuf];

    // Structures.
    StructFrame structs[kStructDepth];
    uint16_t structDepth;
    HGLOBAL spareTables[kVarFrames];  // emptied tables of returned functions, kept for the next call
    uint16_t spareCapacity[kVarFrames];
    uint8_t stmtClass;        // kind of the last statement, for the trace
    uint8_t condFlag;         // its condition held
    uint8_t assignAllowed;
    uint16_t evalDepth;       // evaluations open (see kEvalNestMax)
    int32_t executeMode;      // how errors inside `execute` are handled (0-2)
    JumpCacheEntry jumpCache[kJumpCacheSize];
    CachedLine tokenCache[kTokenCacheLines];
    uint32_t tokenCacheKeys[kTokenCacheLines];  // line position of each entry, for a quick first test
    struct SkipEntry {
        const uint8_t *script;
        uint32_t from, next, generation;
    } skipCache[kTokenCacheLines];  // lines known to be plain when skipped: where the next one starts
    struct LineEntry {
        const uint8_t *script;
        uint32_t from, lineStart, next, generation;
        uint16_t len;
        char text[90];
    } lineCache[kTokenCacheLines];  // short lines as read from a position, to read them again at once

    // Run flags kept from run to run.
    uint8_t pumpOff;
    uint8_t fastPump;
    uint32_t breakOptions;    // bit 4: no break message; bit 8: break disabled
    uint32_t lastPumpTick;
    uint32_t lastBreakTick;
    uint8_t debugStrings;
    uint8_t background;
    uint8_t unattended;       // nothing is shown: reports and boxes go to the host as text

    // Settings.
    int32_t sounds;
    int32_t prettyDialogs;
    int32_t decimals;
    uint8_t twoDigitYears;    // date-time strings with two-digit years (IntControl 41 with 0)
    UINT codePage;
    uint32_t randomSeed;
    HCURSOR waitCursor;
    HCURSOR arrowCursor;
    HCURSOR curCursor;
    char supportUrl[kPathMax];
    char orderUrl[kPathMax];
    int fixedFontHeight;
    int fixedFontWidth;
    char currentDir[kPathMax + 2];

    // The trace for the whole run, and what outlives runs: the trace file
    // the host asked for (every run starts tracing to it) and the step
    // debugger's window place and variable name.
    TraceRun traceRun;
    char hostTraceFile[kPathMax];
    RECT debugRect;
    uint8_t debugRectValid;
    char debugVarName[256];
    char debugPrevious[kTraceLineMax + 2];

    // The families' own state (see FamilyState in builtins/kit.h).
    alignas(16) uint8_t familyState[kFamilyStateBytes];
};

// The parts of a context, for copying them whole.
inline ReaderState &Reader(Context *c) { return *c; }
inline TokenState &Tokens(Context *c) { return *c; }
inline HandlerState &Handlers(Context *c) { return *c; }
inline LevelState &Level(Context *c) { return *c; }
inline RunState &Run(Context *c) { return *c; }
inline TraceLevel &Trace(Context *c) { return *c; }

static_assert(sizeof(Context) <= VOREL_CONTEXT_SIZE, "context must fit the host's block");

// Process-wide state.
extern HINSTANCE g_module;

// Current variable table.
inline VarFrame &CurFrame(Context *c) { return c->frames[c->curFrame]; }
inline VorelVarRecord *Vars(Context *c) { return c->frames[c->curFrame].vars; }

}  // namespace vorel
