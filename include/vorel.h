/* vorel.h - public interface of vorelrt.dll for host programs and extenders.
 *
 * A host allocates the memory the engine works in and passes handles:
 *   - the context block: VOREL_CONTEXT_SIZE bytes, GMEM_MOVEABLE | GMEM_ZEROINIT;
 *   - the variable table: capacity x sizeof(VorelVarRecord) bytes, movable;
 *   - the string heap: a reserved virtual region whose start is committed,
 *     plus a heap descriptor (VOREL_HEAP_DESC_SIZE bytes) the engine updates
 *     when it commits more of the region.
 * and then calls DoDaDllInit modes 0, 1, 2, 3, ProcessDaBatBuffer per script,
 * and DoDaDllInit mode 99 at the end.
 */
#ifndef VOREL_H
#define VOREL_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 4)

/* Kind flags of a value. */
#define VK_INT       0x0001u
#define VK_STRING    0x0002u
#define VK_FILE      0x0004u
#define VK_UNDEF     0x0008u
#define VK_FLOAT     0x0020u
#define VK_WSTRING   0x0080u
#define VK_ARRAY     0x0100u
#define VK_OBJECT    0x0200u
#define VK_OBJOWN    0x0400u
#define VK_DEFINED   (VK_INT | VK_STRING | VK_FLOAT | VK_WSTRING | VK_ARRAY | VK_OBJECT)

/* The stored part of a value: what a variable record and an array element hold. */
typedef struct VorelStoredValue {
    VARIANT  var;      /* +0  COM payload, meaningful with VK_OBJECT */
    double   d;        /* +16 */
    int32_t  i;        /* +24 */
    uint32_t kind;     /* +28 VK_* flags */
    uint32_t str;      /* +32 heap offset of an ANSI string, or array handle */
    uint32_t wstr;     /* +36 heap offset of a UTF-16 string */
    uint32_t obj1;     /* +40 first object word */
} VorelStoredValue;

/* A full value record (temporaries, arguments, results). */
typedef struct VorelValue {
    VorelStoredValue v; /* +0 */
    uint32_t obj2;      /* +44 second object word */
    uint16_t srcVar;    /* +48 slot it was read from, 65535 for a temporary */
    uint16_t srcFrame;  /* +50 frame of that slot, 65535 for none */
} VorelValue;

#define VOREL_NAME_FIELD 32
#define VOREL_MAX_NAME   30

/* One slot of the host-allocated variable table. */
typedef struct VorelVarRecord {
    VorelStoredValue v;               /* +0 */
    char name[VOREL_NAME_FIELD];      /* +44 lower case, NUL-terminated; byte 31 holds flags */
} VorelVarRecord;

#define VOREL_VARFLAG_GLOBAL 0x01     /* name[31] bit 0 */

/* Keyword table entry (built-in, host and extender tables). */
typedef struct VorelKeyword {
    uint32_t id;         /* +0 */
    uint32_t kind;       /* +4 */
    uint32_t maskLow;    /* +8 */
    uint32_t maskHigh;   /* +12 */
    uint32_t count;      /* +16 argument counts, or a constant's value word */
    uint16_t nameLen;    /* +20 */
    char     name[34];   /* +22 */
} VorelKeyword;

/* Value record of the extender interface. */
typedef struct VorelExtValue {
    VARIANT  var;        /* +0 */
    double   d;          /* +16 */
    int32_t  i;          /* +24 */
    uint32_t type;       /* +28 */
    uint32_t addr;       /* +32 address of string or array */
    uint32_t engineUse;  /* +36 */
} VorelExtValue;

/* Argument record of extender interface kinds 2 and 3 (20 bytes). */
typedef struct VorelExtArg {
    double   d;          /* +0 */
    int32_t  i;          /* +8 */
    uint32_t type;       /* +12 0x01, 0x02, 0x20 or 0x100 */
    uint32_t addr;       /* +16 ANSI string, or the element records of an array */
} VorelExtArg;

/* The same record holding an array (type 0x100). */
typedef struct VorelExtArrayArg {
    uint16_t dims[5];    /* +0 */
    uint8_t  ndims;      /* +10 */
    uint8_t  attr;       /* +11 the array's element attribute byte */
    uint32_t type;       /* +12 0x100 */
    uint32_t addr;       /* +16 VorelExtArg[product of dims], in element order */
} VorelExtArrayArg;

/* Services record built by the engine for every call of an extender. */
typedef struct VorelExtServices {
    void    *context;          /* +0  engine context (opaque; the answer call-backs need it) */
    void    *result;           /* +4  the engine's result value of the current call, 0 outside */
    uint32_t version;          /* +8  1010 */
    uint32_t size;             /* +12 68 */
    void    *dllServices;      /* +16 DLLServices */
    HGLOBAL  engine;           /* +20 engine handle: first argument of every service */
    HANDLE   windowStation;    /* +24 registered by the host (DLLServices 32), else 0 */
    HWND     parent;           /* +28 parent window of the engine's main window */
    void    *varHandler;       /* +32 DllVarHandler */
    void    *arrHandler;       /* +36 DllArrHandler */
    void    *arrayServices;    /* +40 DllArrayServices */
    void    *storeErrorInfo;   /* +44 DllStoreErrorInfo */
    void    *binaryServices;   /* +48 DllBinaryServices */
    void    *varHandlerW;      /* +52 DllVarHandlerW */
    void    *arrayToAnsi;      /* +56 DllArrayStringsToAnsi */
    void    *arrayToUnicode;   /* +60 DllArrayStringsToUnicode */
    void    *arraySwap;        /* +64 DllArraySwapElements */
} VorelExtServices;

/* Services record of interface kind 1. */
typedef struct VorelExtLegacyServices {
    uint32_t version;          /* +0  1003 */
    uint32_t size;             /* +4  24 */
    void    *dllServices;      /* +8 */
    HGLOBAL  engine;           /* +12 */
    HANDLE   windowStation;    /* +16 */
    HWND     parent;           /* +20 */
} VorelExtLegacyServices;

/* Function record of the Unicode kind (100005): the head of a keyword
   entry, then the name in UTF-16. */
typedef struct VorelExtFunctionW {
    uint32_t id;          /* +0 own function number */
    uint32_t kind;        /* +4 */
    uint32_t maskLow;     /* +8 */
    uint32_t maskHigh;    /* +12 */
    uint32_t count;       /* +16 */
    uint16_t nameLen;     /* +20 */
    WCHAR    name[31];    /* +22 */
} VorelExtFunctionW;

/* Information block of DllArrayServices request 1. */
typedef struct VorelArrayInfo {
    uint32_t dims[5];     /* +0 */
    uint8_t  ndims;       /* +20 */
    uint8_t  attr;        /* +21 */
    uint16_t zero;        /* +22 */
    uint32_t first;       /* +24 offset of the first element in the array block */
    uint32_t count;       /* +28 element count */
} VorelArrayInfo;

#pragma pack(pop)

/* Function record of interface kind 1 (packed to 2). */
#pragma pack(push, 2)
typedef struct VorelExtFunction1 {
    uint16_t id;          /* +0 own function number */
    uint16_t kind;        /* +2 */
    uint32_t count;       /* +4 argument counts */
    uint16_t nameLen;     /* +8 */
    char     name[34];    /* +10 */
} VorelExtFunction1;
#pragma pack(pop)

/* Extender interface. */
#define VOREL_EXT_SERVICES_VERSION 1010
#define VOREL_EXT_LEGACY_VERSION   1003
#define VOREL_EXT_INITIALIZE  (-1)
#define VOREL_EXT_ENUMERATE   (-2)
#define VOREL_EXT_SHUTDOWN    (-3)
#define VOREL_EXT_ENUMERATE1  98
#define VOREL_EXT_SHUTDOWN1   99
#define VOREL_EXT_UNICODE_KIND 100005
/* Result types only: a UTF-16 string whose address stands in the integer field. */
#define VK_WSTRING_IN_INT 0x1000u

/* Query export: request 1 version, 2 interface kind. */
typedef long (__stdcall *VorelExtQueryFn)(unsigned request, void *buffer, unsigned size);
/* Entry point of kinds 2 to 5 and 100005 (the shape of VorelCallback). */
typedef long (__stdcall *VorelExtEntryFn)(HWND window, HINSTANCE module, DWORD version, long func,
                                              void *answer, VorelExtServices *services, DWORD *instance,
                                              void *a8, long a9, void *a10);
/* Entry point of kind 1. */
typedef long (__stdcall *VorelExtEntry1Fn)(HWND window, HINSTANCE module, DWORD version, long func,
                                               void *a5, void *a6, DWORD *instance, void *a8, void *a9,
                                               void *a10, void *a11, void *a12);
/* Answer call-backs. */
typedef long (__stdcall *VorelExtAnswer)(long status, unsigned reserved, VorelExtServices *services,
                                          VorelExtValue *result);
typedef long (__stdcall *VorelExtAnswerArg)(long status, unsigned reserved, VorelExtServices *services,
                                             VorelExtArg *result);
typedef long (__stdcall *VorelExtAnswer1)(long status, unsigned reserved, VorelExtServices *services,
                                           unsigned resultKind, long value, const char *text);

/* Heap descriptor: a host-owned block; the engine writes the heap base and
   the committed size here when the heap grows. */
#define VOREL_HEAP_DESC_BASE       8
#define VOREL_HEAP_DESC_COMMITTED  420
#define VOREL_HEAP_DESC_SIZE       424

/* Size of the context block a host must allocate (zero-filled, movable). */
#define VOREL_CONTEXT_SIZE (512u * 1024u)

/* DoDaDllInit. */
#define VOREL_INTERFACE_VALUE   0x1300   /* 19 in the second byte */
#define VOREL_INTERFACE_OK      64444
#define VOREL_INIT_CHECK        0
#define VOREL_INIT_DEFAULTS     1
#define VOREL_INIT_BIND_VARS    2
#define VOREL_INIT_BIND_HEAP    3
#define VOREL_INIT_TERMINATE    99
#define VOREL_INIT_DEFAULTS_OK  76

/* Protocol constant passed to the host call-back and extender entry points. */
#define VOREL_PROTOCOL 0x30030105

/* Host call-back: called like an extender entry point (10 arguments).
   func >= 0: position of a host keyword; negative: a notification
   (-1 idle "1" / statement "2" or "3", -4 script calls script, -5 script starts). */
typedef long (__stdcall *VorelCallback)(HWND window, HINSTANCE module, DWORD protocol,
                                         long func, void *answer, void *services,
                                         DWORD *instance, void *args, long argc, void *result);

/* Function numbers of notifications sent to the host call-back whatever the
   mask: a modal error dialog is about to be shown, and has been closed. */
#define VOREL_NOTE_STATUS       (-1)  /* "1" idle in the pump, "2"/"3" before a statement */
#define VOREL_NOTE_CALL         (-4)  /* a script calls another script (its path) */
#define VOREL_NOTE_SCRIPT       (-5)  /* a script file starts (its path) */
#define VOREL_NOTE_DIALOG_BEGIN (-2)
#define VOREL_NOTE_DIALOG_END   (-3)

/* Notifications of an unattended run (VOREL_SVC_SET_UNATTENDED), sent
   whatever the mask; the text is UTF-8 and may hold several lines.
   ERROR_TEXT: an error report, "FILE(LINE): error NNNN: message" with the
   statement and extra information indented below (for standard error).
   BOX_TEXT: what a box or prompt showed, "title: text", and the answer it
   took (for standard output). */
#define VOREL_NOTE_ERROR_TEXT   (-6)
#define VOREL_NOTE_BOX_TEXT     (-7)

/* Notification mask bits (DLLServices VOREL_SVC_SET_NOTIFY). A statement
   notification (function -1) carries "2", or "3" inside a called script, as
   its argument text and the statement's text in the result argument. */
#define VOREL_NOTIFY_IDLE       1
#define VOREL_NOTIFY_STATEMENT  2
#define VOREL_NOTIFY_CALL       4
#define VOREL_NOTIFY_SCRIPT     8

/* Include mode bits (DLLServices VOREL_SVC_SET_INCLUDE). */
#define VOREL_INCLUDE_EXPAND    1   /* expand #include lines when a buffer is loaded */
#define VOREL_INCLUDE_RUNTIME   2   /* turn #include lines into calls when executed */

/* DLLServices requests for hosts. */
#define VOREL_SVC_SET_INCLUDE   2   /* p3 = include mode; returns the previous mode */
#define VOREL_SVC_SET_NOTIFY    3   /* p3 = notification mask; returns the previous mask */
#define VOREL_SVC_RUN_RESULT    4   /* returns the result of the last run */
#define VOREL_SVC_FINAL_ERROR   5   /* returns the final error number of the last run */
#define VOREL_SVC_SET_PARAMS    7   /* p1 = parameter text for the next run: split into
                                       param1..paramN with their number in param0 */
#define VOREL_SVC_SET_BACKGROUND 6  /* p3 = 1 background mode (errors go to the log file p1
                                       instead of dialogs), 0 off; returns the previous flag */
#define VOREL_SVC_SET_SCRIPT_PATH 8 /* p1 = the file the next buffers come from (named in
                                       error reports and line markers); returns 1 */
#define VOREL_SVC_SET_UNATTENDED 9  /* p3 = 1: show nothing; errors end the run and reach the
                                       host as VOREL_NOTE_ERROR_TEXT, boxes and prompts take
                                       their default answer and reach it as
                                       VOREL_NOTE_BOX_TEXT; 0 off; returns the previous flag */
#define VOREL_SVC_SET_TRACE     10  /* p3 = 1: every run starts with a full trace to the file
                                       p1 (a full path); 0 off; returns 1 when one was set */

/* Host entry points. */
long __stdcall DoDaDllInit(HWND window, HGLOBAL context, DWORD value, short mode,
                           DWORD count, const char *text1, const char *text2);
long __stdcall ProcessDaBatBuffer(HWND window, HGLOBAL context, HGLOBAL script,
                                  VorelCallback callback, const VorelKeyword *hostKeywords);
int  __stdcall LoadMyString(void *context, HINSTANCE instance, UINT id, char *buffer, int size);
int  __stdcall LoadMyStringW(void *context, HINSTANCE instance, UINT id, WCHAR *buffer, int size);
long __stdcall DLLServices(HGLOBAL engine, short request, const char *p1, const char *p2,
                           long p3, long p4);

/* Extender-facing engine entry points; `context` is the locked context
   pointer handed to extenders. */
void __stdcall get_token(void *context);
void __stdcall get_string_token(void *context);
void __stdcall putback(void *context);
unsigned __stdcall find_var(void *context, const char *name, int report);
uint32_t __stdcall VMalloc(void *context, uint32_t size);
void __stdcall VFree(void *context, uint32_t offset);
/* Parses a date-time "year:month:day[:hour:minute:second]" into six integers;
   mode 0 delta, 1 date and time, 2 as 1 with hour 24 allowed, 3 time of day;
   fixYear widens one- and two-digit years. Returns 1 when valid, else 0. */
int __stdcall ParseYMDHMS(const char *text, int *fields, int mode, int fixYear);

/* Engine services for extenders and hosts (first argument the engine
   handle from the services record). */
long __stdcall ExtenderAnswer(long status, unsigned reserved, VorelExtServices *services, VorelExtValue *result);
long __stdcall DllVarHandler(HGLOBAL engine, const char *name, VorelExtValue *value, unsigned size, unsigned request);
long __stdcall DllVarHandlerW(HGLOBAL engine, const WCHAR *name, VorelExtValue *value, unsigned size,
                              unsigned request);
long __stdcall DllArrHandler(HGLOBAL engine, VorelExtValue *array, unsigned s1, unsigned s2, unsigned s3,
                             unsigned s4, unsigned s5, VorelExtValue *value, unsigned size, unsigned request);
long __stdcall DllArrayServices(HGLOBAL engine, VorelExtValue *array, unsigned size, void *info,
                                unsigned infoSize, long request);
long __stdcall DllArrayStringsToAnsi(HGLOBAL engine, VorelExtValue *array, unsigned size);
long __stdcall DllArrayStringsToUnicode(HGLOBAL engine, VorelExtValue *array, unsigned size);
long __stdcall DllArraySwapElements(HGLOBAL engine, VorelExtValue *array, unsigned size, unsigned a1,
                                    unsigned a2, unsigned a3, unsigned a4, unsigned a5, unsigned b1,
                                    unsigned b2, unsigned b3, unsigned b4, unsigned b5);
long __stdcall DllBinaryServices(HGLOBAL engine, unsigned handle, long size, long request);
long __stdcall DllStoreErrorInfo(HGLOBAL engine, const char *text);
long __stdcall UncompressBuffer(void *buffer, long compressedLength, unsigned bufferSize);

/* Array block: this header, then `count` element records of 44 bytes
   (VorelStoredValue, kind 0 = uninitialized) in row-major order. The block
   is a movable memory block whose handle a value holds in its `str` field
   with the kind VK_ARRAY. */
typedef struct VorelArrayHeader {
    uint32_t dims[5];     /* +0  sizes as dimensioned, 0 past the dimension count */
    uint8_t  ndims;       /* +20 0 = empty array */
    uint8_t  creator;     /* +21 creator flags (0 for arrays made by scripts) */
    uint16_t zero;        /* +22 */
    uint32_t first;       /* +24 offset of the first element record from the block start */
    uint32_t count;       /* +28 element count */
    uint32_t areaBytes;   /* +32 44 x count */
    uint32_t refs;        /* +36 number of values holding the block */
} VorelArrayHeader;

/* Creates an array of sizes d1..d5 (the first `count` given, the rest 0)
   into `value` (its previous content is not released): 1 = an array with
   dimensions, 0 = an empty array, -1 = failure with the error stored. */
int __stdcall CreateMyArray(void *context, VorelValue *value, int d1, int d2, int d3, int d4, int d5,
                            int creator, int count);

/* Menu files. One state record per menu file the host loads (the host owns
   it): the file's DOS date and time when it was loaded, its name (replaced
   by the full path found), the last item number the load assigned, and
   which of the host's menu files it is (0, 1, 2 ...). */
#pragma pack(push, 2)
typedef struct VorelMenuState {
    uint16_t fileDate;      /* +0 */
    uint16_t fileTime;      /* +2 */
    char fileName[280];     /* +4 */
    uint16_t lastItem;      /* +284 */
    uint16_t menuIndex;     /* +286 */
} VorelMenuState;
#pragma pack(pop)

/* Hot-key table (the host owns it): bytes 0 to 15 are the host's, then the
   entry count, then up to 100 entries of hot-key code and item number. */
#define VOREL_MENU_HOTKEYS_MAX 100
typedef struct VorelHotKey {
    uint16_t code;
    uint16_t item;
} VorelHotKey;
typedef struct VorelHotKeyTable {
    uint8_t host[16];       /* +0 */
    uint32_t count;         /* +16 */
    VorelHotKey keys[VOREL_MENU_HOTKEYS_MAX];  /* +20 */
} VorelHotKeyTable;

/* Builds the menus of a menu file: menuMode 0 a pop-up menu, 1 a menu bar,
   anything else an existing menu that gets the top-level titles. Returns
   the menu, or null on failure (reported in a box with `caption`). */
HMENU __stdcall LoadStandardMenu(HGLOBAL engine, HWND owner, int firstItem, int lastItem,
                                 VorelMenuState *state, const char *caption, VorelHotKeyTable *hotKeys,
                                 UINT_PTR menuMode);
/* The code of item `item` (or, with `startup` non-zero, the code before the
   first title) in a movable block the caller runs and frees; 0 when there is
   nothing to run or on failure; (HGLOBAL)-1 when the file changed since it
   was loaded. */
HGLOBAL __stdcall ParseStandardMenu(HGLOBAL engine, HWND owner, int item, int startup, int firstItem,
                                    int reserved, VorelMenuState *state, const char *caption);
/* The description of the entry a menu-select notification names (item in
   the low word, menu flags in the high word), written to `buffer`; returns
   0 closing, 1 described, 2 system-menu default, 3 pop-up default, 4 item
   outside the range, 5 nothing to describe, -1 no engine. */
int __stdcall MenuSelectProcessing(HGLOBAL engine, HWND owner, DWORD itemAndFlags, HMENU menu,
                                   int firstItem, int lastItem, char *buffer, int size,
                                   VorelMenuState *state, int useGivenMenu);
/* 1 when the key of a key-down (or character) message is an item's hot key:
   the item's command is posted to `target`; else 0. */
int __stdcall HotKeyCheck(HGLOBAL engine, HWND target, UINT message, WPARAM key, VorelHotKeyTable *table);

#ifdef __cplusplus
}

static_assert(sizeof(VorelStoredValue) == 44, "stored value is 44 bytes");
static_assert(sizeof(VorelArrayHeader) == 40, "array header is 40 bytes");
static_assert(offsetof(VorelArrayHeader, ndims) == 20 && offsetof(VorelArrayHeader, first) == 24 &&
                  offsetof(VorelArrayHeader, refs) == 36,
              "array header layout");
static_assert(sizeof(VorelValue) == 52, "value record is 52 bytes");
static_assert(sizeof(VorelVarRecord) == 76, "variable record is 76 bytes");
static_assert(offsetof(VorelVarRecord, name) == 44, "name follows the stored value");
static_assert(offsetof(VorelStoredValue, d) == 16 && offsetof(VorelStoredValue, i) == 24 &&
              offsetof(VorelStoredValue, kind) == 28 && offsetof(VorelStoredValue, str) == 32 &&
              offsetof(VorelStoredValue, wstr) == 36 && offsetof(VorelStoredValue, obj1) == 40,
              "stored value layout");
static_assert(offsetof(VorelValue, srcVar) == 48 && offsetof(VorelValue, srcFrame) == 50,
              "value record layout");
static_assert(sizeof(VorelKeyword) == 56, "keyword entry is 56 bytes");
static_assert(offsetof(VorelKeyword, count) == 16 && offsetof(VorelKeyword, nameLen) == 20 &&
              offsetof(VorelKeyword, name) == 22, "keyword entry layout");
static_assert(sizeof(VorelExtValue) == 40, "extender value record is 40 bytes");
static_assert(offsetof(VorelExtValue, d) == 16 && offsetof(VorelExtValue, i) == 24 &&
              offsetof(VorelExtValue, type) == 28 && offsetof(VorelExtValue, addr) == 32 &&
              offsetof(VorelExtValue, engineUse) == 36, "extender value record layout");
static_assert(sizeof(VorelExtArg) == 20 && offsetof(VorelExtArg, i) == 8 && offsetof(VorelExtArg, type) == 12 &&
              offsetof(VorelExtArg, addr) == 16, "argument record layout");
static_assert(sizeof(VorelExtArrayArg) == 20 && offsetof(VorelExtArrayArg, ndims) == 10 &&
              offsetof(VorelExtArrayArg, attr) == 11 && offsetof(VorelExtArrayArg, type) == 12 &&
              offsetof(VorelExtArrayArg, addr) == 16, "array argument record layout");
static_assert(sizeof(VorelExtServices) == 68 && offsetof(VorelExtServices, result) == 4 &&
              offsetof(VorelExtServices, version) == 8 && offsetof(VorelExtServices, dllServices) == 16 &&
              offsetof(VorelExtServices, engine) == 20 && offsetof(VorelExtServices, windowStation) == 24 &&
              offsetof(VorelExtServices, parent) == 28 && offsetof(VorelExtServices, varHandler) == 32 &&
              offsetof(VorelExtServices, arrHandler) == 36 && offsetof(VorelExtServices, arrayServices) == 40 &&
              offsetof(VorelExtServices, storeErrorInfo) == 44 && offsetof(VorelExtServices, binaryServices) == 48 &&
              offsetof(VorelExtServices, varHandlerW) == 52 && offsetof(VorelExtServices, arrayToAnsi) == 56 &&
              offsetof(VorelExtServices, arrayToUnicode) == 60 && offsetof(VorelExtServices, arraySwap) == 64,
              "services record layout");
static_assert(sizeof(VorelExtLegacyServices) == 24 && offsetof(VorelExtLegacyServices, dllServices) == 8 &&
              offsetof(VorelExtLegacyServices, engine) == 12 && offsetof(VorelExtLegacyServices, parent) == 20,
              "legacy services record layout");
static_assert(sizeof(VorelExtFunctionW) == 84 && offsetof(VorelExtFunctionW, nameLen) == 20 &&
              offsetof(VorelExtFunctionW, name) == 22, "Unicode function record layout");
static_assert(sizeof(VorelExtFunction1) == 44 && offsetof(VorelExtFunction1, kind) == 2 &&
              offsetof(VorelExtFunction1, count) == 4 && offsetof(VorelExtFunction1, nameLen) == 8 &&
              offsetof(VorelExtFunction1, name) == 10, "kind-1 function record layout");
static_assert(sizeof(VorelArrayInfo) == 32 && offsetof(VorelArrayInfo, ndims) == 20 &&
              offsetof(VorelArrayInfo, first) == 24 && offsetof(VorelArrayInfo, count) == 28,
              "array information block layout");
static_assert(sizeof(VorelMenuState) == 288, "menu state record is 288 bytes");
static_assert(offsetof(VorelMenuState, fileName) == 4 && offsetof(VorelMenuState, lastItem) == 284 &&
              offsetof(VorelMenuState, menuIndex) == 286, "menu state layout");
static_assert(sizeof(VorelHotKeyTable) == 420 && offsetof(VorelHotKeyTable, count) == 16 &&
              offsetof(VorelHotKeyTable, keys) == 20, "hot-key table layout");
#endif

#endif /* VOREL_H */
