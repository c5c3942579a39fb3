// Built-in keyword table. See keyword_table.h for the entry layout.
//
// Order: entries are grouped by first byte, groups in ascending byte order;
// inside a group the names are in byte order, except that "binaryand" comes
// before "binaryallocarray" (its established identifier). Every identifier
// equals the entry's position; many identifiers are relied on elsewhere
// (operators, statement words, dispatch ranges), so never insert or remove
// an entry.
//
// Function entries: maskLow/maskHigh hold one 4-bit type code per argument
// (see KeywordArgType), the count word the required and optional argument counts.
// The comment after each function lists its argument codes: required ones,
// then "opt" and the optional ones. Variable-name functions (kind 6) are
// parsed by the expression evaluator; their count word only records the
// arity (255 for a list of names) and their mask is unused.
//
// @constants: the count word holds the value word: a plain signed integer,
// kFloatConstTag + n for floating-point constant n, or kStringConstTag + n
// for string constant n (0 CR LF, 1 tab, 2 CR, 3 LF).

#include "keyword_table.h"

namespace vorel {

// The table is defined extern so that this namespace-scope constexpr array, which would otherwise
// have internal linkage, is a single object that other translation units can read through the
// header's declaration. The columns are: identifier, kind, maskLow, maskHigh, count word, a
// length, and the name. In the entries the length matches the name's byte count, for example 10
// for "?ddeserver" and 2 for "k\x01". Operator, statement and command rows leave both masks and
// the count word at zero; only function and constant rows fill them in.
extern constexpr VorelKeyword kKeywords[kKeywordCount] = {
    // ---- "!" ----
    {   0, KK_UNOP,      0x00000000, 0x00000000, 0x00000000,  1, "!" },
    {   1, KK_RELOP,     0x00000000, 0x00000000, 0x00000000,  2, "!=" },
    // ---- "&" ----
    {   2, KK_UNOP,      0x00000000, 0x00000000, 0x00000000,  1, "&" },
    {   3, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  2, "&&" },
    // ---- "(" ----
    {   4, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "(" },
    // ---- ")" ----
    {   5, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, ")" },
    // ---- "*" ----
    {   6, KK_UNOP,      0x00000000, 0x00000000, 0x00000000,  1, "*" },
    {   7, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  2, "**" },
    // ---- "+" ----
    {   8, KK_UNOP,      0x00000000, 0x00000000, 0x00000000,  1, "+" },
    // ---- "," ----
    {   9, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "," },
    // ---- "-" ----
    {  10, KK_UNOP,      0x00000000, 0x00000000, 0x00000000,  1, "-" },
    // ---- "/" ----
    {  11, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "/" },
    // ---- ":" ----
    {  12, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, ":" },
    {  13, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  2, "::" },
    // ---- "<" ----
    {  14, KK_RELOP,     0x00000000, 0x00000000, 0x00000000,  1, "<" },
    {  15, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  2, "<<" },
    {  16, KK_RELOP,     0x00000000, 0x00000000, 0x00000000,  2, "<=" },
    {  17, KK_RELOP,     0x00000000, 0x00000000, 0x00000000,  2, "<>" },
    // ---- "=" ----
    {  18, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "=" },
    {  19, KK_RELOP,     0x00000000, 0x00000000, 0x00000000,  2, "==" },
    // ---- ">" ----
    {  20, KK_RELOP,     0x00000000, 0x00000000, 0x00000000,  1, ">" },
    {  21, KK_RELOP,     0x00000000, 0x00000000, 0x00000000,  2, ">=" },
    {  22, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  2, ">>" },
    // ---- "?" ----
    {  23, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 10, "?ddeserver" },        // (7)
    {  24, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 14, "?getviapointer" },    // (15)
    {  25, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000001, 12, "?makepointer" },      // variable-name function
    {  26, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF, 10, "?oleobject" },        // reads its own argument list
    {  27, KK_FUNC,      0x000000FF, 0x00000000, 0x00000002, 14, "?setviapointer" },    // (15, 15)
    // ---- "@" ----
    {  28, KK_CONST,     0x00000000, 0x00000000, 0x3B9ACA01, 11, "@aboveicons" },       // 1000000001
    {  29, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F008,  4, "@amc" },              // floating-point constant 8
    {  30, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  8, "@arrange" },          // 2
    {  31, KK_CONST,     0x00000000, 0x00000000, 0x00000000, 10, "@ascending" },        // 0
    {  32, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F009,  9, "@avogadro" },         // floating-point constant 9
    {  33, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  9, "@backscan" },         // 1
    {  34, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F00A, 10, "@boltzmann" },        // floating-point constant 10
    {  35, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  7, "@cancel" },           // 1
    {  36, KK_CONST,     0x00000000, 0x00000000, 0x00000014,  9, "@capslock" },         // 20
    {  37, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  6, "@check" },            // 2
    {  38, KK_CONST,     0x00000000, 0x00000000, 0x00000004,  8, "@columns" },          // 4
    {  39, KK_CONST,     0x00000000, 0x00000000, 0xFFF0F002,  3, "@cr" },               // string constant 2
    {  40, KK_CONST,     0x00000000, 0x00000000, 0xFFF0F000,  5, "@crlf" },             // string constant 0
    {  41, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  5, "@ctrl" },             // 1
    {  42, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F002,  8, "@deg2rad" },          // floating-point constant 2
    {  43, KK_CONST,     0x00000000, 0x00000000, 0x00000010, 11, "@descending" },       // 16
    {  44, KK_CONST,     0x00000000, 0x00000000, 0x00000004,  8, "@disable" },          // 4
    {  45, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F001,  2, "@e" },                // floating-point constant 1
    {  46, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F00B,  9, "@electric" },         // floating-point constant 11
    {  47, KK_CONST,     0x00000000, 0x00000000, 0x00000008,  7, "@enable" },           // 8
    {  48, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F00C,  7, "@eulers" },           // floating-point constant 12
    {  49, KK_CONST,     0x00000000, 0x00000000, 0x00000004,  9, "@extended" },         // 4
    {  50, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  6, "@false" },            // 0
    {  51, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F00D,  8, "@faraday" },          // floating-point constant 13
    {  52, KK_CONST,     0x00000000, 0x00000000, 0x00000008,  7, "@float8" },           // 8
    {  53, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  8, "@fwdscan" },          // 0
    {  54, KK_CONST,     0x00000000, 0x00000000, 0x00000024, 12, "@getexitcode" },      // 36
    {  55, KK_CONST,     0x00000000, 0x00000000, 0x00000023, 10, "@getprocid" },        // 35
    {  56, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F006,  7, "@gftsec" },           // floating-point constant 6
    {  57, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F007,  7, "@gmtsec" },           // floating-point constant 7
    {  58, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F00E, 12, "@goldenratio" },      // floating-point constant 14
    {  59, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F00F, 12, "@gravitation" },      // floating-point constant 15
    {  60, KK_CONST,     0x00000000, 0x00000000, 0xFFFFFFFF,  7, "@hidden" },           // -1
    {  61, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  5, "@icon" },             // 1
    {  62, KK_CONST,     0x00000000, 0x00000000, 0x00000004,  8, "@lbutton" },          // 4
    {  63, KK_CONST,     0x00000000, 0x00000000, 0x00000201,  7, "@lclick" },           // 513
    {  64, KK_CONST,     0x00000000, 0x00000000, 0x00000203, 10, "@ldblclick" },        // 515
    {  65, KK_CONST,     0x00000000, 0x00000000, 0xFFF0F003,  3, "@lf" },               // string constant 3
    {  66, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F013,  9, "@lightmps" },         // floating-point constant 19
    {  67, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F010, 10, "@lightmtps" },        // floating-point constant 16
    {  68, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F011,  9, "@magfield" },         // floating-point constant 17
    {  69, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  6, "@major" },            // 1
    {  70, KK_CONST,     0x00000000, 0x00000000, 0x00000010,  8, "@mbutton" },          // 16
    {  71, KK_CONST,     0x00000000, 0x00000000, 0x00000207,  7, "@mclick" },           // 519
    {  72, KK_CONST,     0x00000000, 0x00000000, 0x00000209, 10, "@mdblclick" },        // 521
    {  73, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  6, "@minor" },            // 0
    {  74, KK_CONST,     0x00000000, 0x00000000, 0x00000004, 13, "@mplaylbutton" },     // 4
    {  75, KK_CONST,     0x00000000, 0x00000000, 0x00000020, 10, "@mplaylclk" },        // 32
    {  76, KK_CONST,     0x00000000, 0x00000000, 0x00000040, 12, "@mplayldblck" },      // 64
    {  77, KK_CONST,     0x00000000, 0x00000000, 0x00000010, 13, "@mplaymbutton" },     // 16
    {  78, KK_CONST,     0x00000000, 0x00000000, 0x00000080, 10, "@mplaymclk" },        // 128
    {  79, KK_CONST,     0x00000000, 0x00000000, 0x00000100, 12, "@mplaymdblck" },      // 256
    {  80, KK_CONST,     0x00000000, 0x00000000, 0x00000008, 13, "@mplayrbutton" },     // 8
    {  81, KK_CONST,     0x00000000, 0x00000000, 0x00000200, 10, "@mplayrclk" },        // 512
    {  82, KK_CONST,     0x00000000, 0x00000000, 0x00000400, 12, "@mplayrdblck" },      // 1024
    {  83, KK_CONST,     0x00000000, 0x00000000, 0x00000003,  9, "@multiple" },         // 3
    {  84, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  3, "@no" },               // 0
    {  85, KK_CONST,     0x00000000, 0x00000000, 0x00000004, 11, "@noactivate" },       // 4
    {  86, KK_CONST,     0x00000000, 0x00000000, 0x3B9ACA00,  9, "@noresize" },         // 1000000000
    {  87, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  7, "@normal" },           // 2
    {  88, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  7, "@notify" },           // 2
    {  89, KK_CONST,     0x00000000, 0x00000000, 0x00000021,  7, "@nowait" },           // 33
    {  90, KK_CONST,     0x00000000, 0x00000000, 0x00000090,  8, "@numlock" },          // 144
    {  91, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  4, "@off" },              // 0
    {  92, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  3, "@on" },               // 1
    {  93, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  5, "@open" },             // 1
    {  94, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F012,  7, "@parsec" },           // floating-point constant 18
    {  95, KK_CONST,     0x00000000, 0x00000000, 0x00000002, 10, "@parseonly" },        // 2
    {  96, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F000,  3, "@pi" },               // floating-point constant 0
    {  97, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F005, 11, "@planckergs" },       // floating-point constant 5
    {  98, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F004, 13, "@planckjoules" },     // floating-point constant 4
    {  99, KK_CONST,     0x00000000, 0x00000000, 0xF0F0F003,  8, "@rad2deg" },          // floating-point constant 3
    { 100, KK_CONST,     0x00000000, 0x00000000, 0x00000008,  8, "@rbutton" },          // 8
    { 101, KK_CONST,     0x00000000, 0x00000000, 0x00000204,  7, "@rclick" },           // 516
    { 102, KK_CONST,     0x00000000, 0x00000000, 0x00000206, 10, "@rdblclick" },        // 518
    { 103, KK_CONST,     0x00000000, 0x00000000, 0x80000000, 11, "@regclasses" },       // -2147483648
    { 104, KK_CONST,     0x00000000, 0x00000000, 0x80000001, 11, "@regcurrent" },       // -2147483647
    { 105, KK_CONST,     0x00000000, 0x00000000, 0x80000002, 11, "@regmachine" },       // -2147483646
    { 106, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  8, "@regroot" },          // 1
    { 107, KK_CONST,     0x00000000, 0x00000000, 0x80000003,  9, "@regusers" },         // -2147483645
    { 108, KK_CONST,     0x00000000, 0x00000000, 0x00000003,  5, "@rows" },             // 3
    { 109, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  5, "@save" },             // 0
    { 110, KK_CONST,     0x00000000, 0x00000000, 0x00000091, 11, "@scrolllock" },       // 145
    { 111, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  6, "@shift" },            // 2
    { 112, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  7, "@single" },           // 2
    { 113, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  7, "@sorted" },           // 1
    { 114, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  6, "@stack" },            // 1
    { 115, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  7, "@string" },           // 0
    { 116, KK_CONST,     0x00000000, 0x00000000, 0xFFF0F001,  4, "@tab" },              // string constant 1
    { 117, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  5, "@tile" },             // 2
    { 118, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  5, "@true" },             // 1
    { 119, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  8, "@uncheck" },          // 1
    { 120, KK_CONST,     0x00000000, 0x00000000, 0x00000000,  9, "@unsorted" },         // 0
    { 121, KK_CONST,     0x00000000, 0x00000000, 0x00000022,  5, "@wait" },             // 34
    { 122, KK_CONST,     0x00000000, 0x00000000, 0x000A9265, 13, "@wholesection" },     // 692837
    { 123, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  6, "@word1" },            // 1
    { 124, KK_CONST,     0x00000000, 0x00000000, 0x00000002,  6, "@word2" },            // 2
    { 125, KK_CONST,     0x00000000, 0x00000000, 0x00000004,  6, "@word4" },            // 4
    { 126, KK_CONST,     0x00000000, 0x00000000, 0x00000001,  4, "@yes" },              // 1
    { 127, KK_CONST,     0x00000000, 0x00000000, 0x00000003,  7, "@zoomed" },           // 3
    // ---- "[" ----
    { 128, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "[" },
    // ---- "]" ----
    { 129, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "]" },
    // ---- "^" ----
    { 130, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "^" },
    // ---- "a" ----
    { 131, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  5, "about" },             // ()
    { 132, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  3, "abs" },               // (15)
    { 133, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "acos" },              // (2)
    { 134, KK_FUNC,      0x00000F08, 0x00000000, 0x00000201, 11, "addextender" },       // (8; opt 0, 15)
    { 135, KK_FUNC,      0x00000008, 0x00000000, 0x00000101,  8, "appexist" },          // (8; opt 0)
    { 136, KK_FUNC,      0x00000008, 0x00000000, 0x00000101, 12, "appwaitclose" },      // (8; opt 0)
    { 137, KK_FUNC,      0x00000068, 0x00000000, 0x00000201, 12, "arrayfileget" },      // (8; opt 6, 0)
    { 138, KK_FUNC,      0x00000608, 0x00000000, 0x00000302, 15, "arrayfilegetcsv" },   // (8, 0; opt 6, 0, 0)
    { 139, KK_FUNC,      0x00000038, 0x00000000, 0x00000102, 12, "arrayfileput" },      // (8, 3; opt 0)
    { 140, KK_FUNC,      0x00000638, 0x00000000, 0x00000302, 15, "arrayfileputcsv" },   // (8, 3; opt 6, 0, 0)
    { 141, KK_FUNC,      0x00000006, 0x00000000, 0x00000001, 12, "arrayfromstr" },      // (6)
    { 142, KK_FUNC,      0x0000F003, 0x00000000, 0x00000202, 11, "arrayinsert" },       // (3, 0; opt 0, 15)
    { 143, KK_FUNC,      0x00000066, 0x00000000, 0x00000002,  8, "arrayize" },          // (6, 6)
    { 144, KK_FUNC,      0x000000F3, 0x00000000, 0x00000502, 11, "arraylocate" },       // (3, 15; opt 0, 0, 0, 0, 0)
    { 145, KK_FUNC,      0x00000003, 0x00000000, 0x00000402, 10, "arrayredim" },        // (3, 0; opt 0, 0, 0, 0)
    { 146, KK_FUNC,      0x00000003, 0x00000000, 0x00000102, 11, "arrayremove" },       // (3, 0; opt 0)
    { 147, KK_FUNC,      0x000000F3, 0x00000000, 0x00000402, 11, "arraysearch" },       // (3, 15; opt 0, 0, 0, 0)
    { 148, KK_FUNC,      0x00000003, 0x00000000, 0x00000401,  9, "arraysort" },         // (3; opt 0, 0, 0, 0)
    { 149, KK_FUNC,      0x00000003, 0x00000000, 0x0000000B, 17, "arrayswapelements" },  // (3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    { 150, KK_FUNC,      0x00000003, 0x00000000, 0x00000001, 10, "arraytostr" },        // (3)
    { 151, KK_FUNC,      0x00000000, 0x00000000, 0x00000401, 12, "arrdimension" },      // (0; opt 0, 0, 0, 0)
    { 152, KK_FUNC,      0x0000000F, 0x00000000, 0x00000002,  7, "arrinfo" },           // (15, 0)
    { 153, KK_FUNC,      0x000000F3, 0x00000000, 0x00000002, 13, "arrinitialize" },     // (3, 15)
    { 154, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "asin" },              // (2)
    { 155, KK_FUNC,      0x0000000F, 0x00000000, 0x00000101,  8, "askcolor" },          // (15; opt 0)
    { 156, KK_FUNC,      0x0000F88F, 0x00000000, 0x00000203, 12, "askdirectory" },      // (15, 8, 8; opt 15, 0)
    { 157, KK_FUNC,      0x00008F8F, 0x00000000, 0x00000005, 11, "askfilename" },       // (15, 8, 15, 8, 0)
    { 158, KK_FUNC,      0x0000008F, 0x00000000, 0x00000104, 11, "askfiletext" },       // (15, 8, 0, 0; opt 0)
    { 159, KK_FUNC,      0x0000000F, 0x00000000, 0x00000101,  7, "askfont" },           // (15; opt 0)
    { 160, KK_FUNC,      0x00000FFF, 0x00000000, 0x00000105, 11, "askitemlist" },       // (15, 15, 15, 0, 0; opt 0)
    { 161, KK_FUNC,      0x00000FFF, 0x00000000, 0x00000103,  7, "askline" },           // (15, 15, 15; opt 0)
    { 162, KK_FUNC,      0x000000FF, 0x00000000, 0x00000002, 11, "askpassword" },       // (15, 15)
    { 163, KK_FUNC,      0x00000FFF, 0x00000000, 0x00000104, 10, "asktextbox" },        // (15, 15, 15, 0; opt 0)
    { 164, KK_FUNC,      0x000000FF, 0x00000000, 0x00000002,  8, "askyesno" },          // (15, 15)
    { 165, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "atan" },              // (2)
    { 166, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF,  7, "average" },           // reads its own argument list
    // ---- "b" ----
    { 167, KK_COMMAND,   0x00000000, 0x00000000, 0x00000000,  4, "beep" },
    { 168, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 11, "binaryalloc" },       // (0)
    { 169, KK_FUNC,      0x00000000, 0x00000000, 0x00000005,  9, "binaryand" },         // (0, 0, 0, 0, 0)
    { 170, KK_FUNC,      0x00000003, 0x00000000, 0x00000001, 16, "binaryallocarray" },  // (3)
    { 171, KK_FUNC,      0x0000000F, 0x00000000, 0x00000002, 13, "binarybufinfo" },     // (15, 0)
    { 172, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 14, "binarychecksum" },    // (0, 0)
    { 173, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 13, "binaryclipget" },     // (0, 0)
    { 174, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 13, "binaryclipput" },     // (0, 0)
    { 175, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 10, "binarycomp" },        // (0, 0, 0)
    { 176, KK_FUNC,      0x00000000, 0x00000000, 0x00000005, 13, "binarycompare" },     // (0, 0, 0, 0, 0)
    { 177, KK_FUNC,      0x00000000, 0x00000000, 0x00000005, 13, "binaryconvert" },     // (0, 0, 0, 0, 0)
    { 178, KK_FUNC,      0x00000000, 0x00000000, 0x00000005, 10, "binarycopy" },        // (0, 0, 0, 0, 0)
    { 179, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 12, "binaryeodget" },      // (0)
    { 180, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 12, "binaryeodset" },      // (0, 0)
    { 181, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "binaryfree" },        // (0)
    { 182, KK_FUNC,      0x00010000, 0x00000000, 0x00000005, 13, "binaryhashrec" },     // (0, 0, 0, 0, 1)
    { 183, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 10, "binaryincr" },        // (0, 0)
    { 184, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 11, "binaryincr2" },       // (0, 0)
    { 185, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 11, "binaryincr4" },       // (0, 0)
    { 186, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 13, "binaryincrflt" },     // (0, 0)
    { 187, KK_FUNC,      0x00000100, 0x00000000, 0x00000004, 11, "binaryindex" },       // (0, 0, 1, 0)
    { 188, KK_FUNC,      0x00000F00, 0x00000000, 0x00000005, 14, "binaryindexbin" },    // (0, 0, 15, 0, 0)
    { 189, KK_FUNC,      0x00000100, 0x00000000, 0x00000005, 13, "binaryindexex" },     // (0, 0, 1, 0, 0)
    { 190, KK_FUNC,      0x00000100, 0x00000000, 0x00000004, 13, "binaryindexnc" },     // (0, 0, 1, 0)
    { 191, KK_FUNC,      0x00000000, 0x00000000, 0x00000005, 13, "binaryoletype" },     // (0, 0, 0, 0, 0)
    { 192, KK_FUNC,      0x00000000, 0x00000000, 0x00000005,  8, "binaryor" },          // (0, 0, 0, 0, 0)
    { 193, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 10, "binarypeek" },        // (0, 0)
    { 194, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 11, "binarypeek2" },       // (0, 0)
    { 195, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 11, "binarypeek4" },       // (0, 0)
    { 196, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 13, "binarypeekflt" },     // (0, 0)
    { 197, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 13, "binarypeekhex" },     // (0, 0, 0)
    { 198, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 13, "binarypeekstr" },     // (0, 0, 0)
    { 199, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 14, "binarypeekstrw" },    // (0, 0, 0)
    { 200, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 10, "binarypoke" },        // (0, 0, 0)
    { 201, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 11, "binarypoke2" },       // (0, 0, 0)
    { 202, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 11, "binarypoke4" },       // (0, 0, 0)
    { 203, KK_FUNC,      0x00000200, 0x00000000, 0x00000003, 13, "binarypokeflt" },     // (0, 0, 2)
    { 204, KK_FUNC,      0x00000100, 0x00000000, 0x00000003, 13, "binarypokehex" },     // (0, 0, 1)
    { 205, KK_FUNC,      0x00000100, 0x00000000, 0x00000003, 13, "binarypokestr" },     // (0, 0, 1)
    { 206, KK_FUNC,      0x00000500, 0x00000000, 0x00000003, 14, "binarypokestrw" },    // (0, 0, 5)
    { 207, KK_FUNC,      0x00000080, 0x00000000, 0x00000002, 10, "binaryread" },        // (0, 8)
    { 208, KK_FUNC,      0x00001800, 0x00000000, 0x00000005, 12, "binaryreadex" },      // (0, 0, 8, 1, 0)
    { 209, KK_FUNC,      0x00000110, 0x00000000, 0x00000004, 13, "binaryreplace" },     // (0, 1, 1, 0)
    { 210, KK_FUNC,      0x00000000, 0x00000000, 0x00000005, 10, "binarysort" },        // (0, 0, 0, 0, 0)
    { 211, KK_FUNC,      0x00001000, 0x00000000, 0x00000004, 12, "binarystrcnt" },      // (0, 0, 0, 1)
    { 212, KK_FUNC,      0x00000001, 0x00000000, 0x00000002, 13, "binarytagextr" },     // (1, 0)
    { 213, KK_FUNC,      0x00000001, 0x00000000, 0x00000001, 13, "binarytagfind" },     // (1)
    { 214, KK_FUNC,      0x00000001, 0x00000000, 0x00000002, 14, "binarytagindex" },    // (1, 0)
    { 215, KK_FUNC,      0x00000110, 0x00000000, 0x00000003, 13, "binarytaginit" },     // (0, 1, 1)
    { 216, KK_FUNC,      0x00000001, 0x00000000, 0x00000002, 12, "binarytaglen" },      // (1, 0)
    { 217, KK_FUNC,      0x00000011, 0x00000000, 0x00000002, 13, "binarytagrepl" },     // (1, 1)
    { 218, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 12, "binaryuncomp" },      // (0, 0)
    { 219, KK_FUNC,      0x00000080, 0x00000000, 0x00000002, 11, "binarywrite" },       // (0, 8)
    { 220, KK_FUNC,      0x00001800, 0x00000000, 0x00000005, 13, "binarywriteex" },     // (0, 0, 8, 1, 0)
    { 221, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 11, "binaryxlate" },       // (0, 0, 0)
    { 222, KK_FUNC,      0x00000000, 0x00000000, 0x00000005,  9, "binaryxor" },         // (0, 0, 0, 0, 0)
    { 223, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  5, "break" },
    { 224, KK_FUNC,      0x000000FF, 0x00000000, 0x00000002, 11, "buttonnames" },       // (15, 15)
    { 225, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  2, "by" },
    // ---- "c" ----
    { 226, KK_FUNC,      0x00000011, 0x00000000, 0x00000002,  4, "call" },              // (1, 1)
    { 227, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  4, "case" },
    { 228, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  7, "ceiling" },           // (2)
    { 229, KK_FUNC,      0x00000001, 0x00000000, 0x00000001,  8, "char2num" },          // (1)
    { 230, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 14, "chrgetcodepage" },    // (0)
    { 231, KK_FUNC,      0x00000001, 0x00000000, 0x00000001, 14, "chrhextostring" },    // (1)
    { 232, KK_FUNC,      0x00000001, 0x00000000, 0x00000101, 15, "chrhextounicode" },   // (1; opt 0)
    { 233, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 14, "chrsetcodepage" },    // (0)
    { 234, KK_FUNC,      0x00000001, 0x00000000, 0x00000001, 14, "chrstringtohex" },    // (1)
    { 235, KK_FUNC,      0x00000005, 0x00000000, 0x00000001, 18, "chrstringtounicode" },  // (5)
    { 236, KK_FUNC,      0x00000005, 0x00000000, 0x00000101, 15, "chrunicodetohex" },   // (5; opt 0)
    { 237, KK_FUNC,      0x00000005, 0x00000000, 0x00000001, 18, "chrunicodetostring" },  // (5)
    { 238, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 10, "clipappend" },        // (7)
    { 239, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  7, "clipget" },           // ()
    { 240, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  9, "clipgetex" },         // (0)
    { 241, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 13, "cliphasformat" },     // (0)
    { 242, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  7, "clipput" },           // (7)
    { 243, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 15, "computernameget" },   // (0)
    { 244, KK_FUNC,      0x00000007, 0x00000000, 0x00000002, 15, "computernameset" },   // (7, 0)
    { 245, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  8, "continue" },
    { 246, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  3, "cos" },               // (2)
    { 247, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "cosh" },              // (2)
    { 248, KK_FUNC,      0x000000FF, 0x00000000, 0x00000101, 12, "createobject" },      // (15; opt 15)
    // ---- "d" ----
    { 249, KK_FUNC,      0x0000000F, 0x00000000, 0x00000002,  8, "datacast" },          // (15, 0)
    { 250, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  8, "datetime" },          // ()
    { 251, KK_FUNC,      0x00000070, 0x00000000, 0x00000002, 10, "ddeexecute" },        // (0, 7)
    { 252, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 11, "ddeinitiate" },       // (7, 7)
    { 253, KK_FUNC,      0x00000770, 0x00000000, 0x00000003,  7, "ddepoke" },           // (0, 7, 7)
    { 254, KK_FUNC,      0x00000070, 0x00000000, 0x00000002, 10, "dderequest" },        // (0, 7)
    { 255, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 12, "ddeterminate" },      // (0)
    { 256, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "ddetimeout" },        // (0)
    { 257, KK_FUNC,      0x00000010, 0x00000000, 0x00000101,  5, "debug" },             // (0; opt 1)
    { 258, KK_FUNC,      0x00000011, 0x00000000, 0x00000002,  9, "debugdata" },         // (1, 1)
    { 259, KK_FUNC,      0x00000010, 0x00000000, 0x00000201, 10, "debugtrace" },        // (0; opt 1, 0)
    { 260, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  8, "decimals" },          // (15)
    { 261, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  5, "delay" },             // (2)
    { 262, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  6, "dialog" },            // (15)
    { 263, KK_FUNC,      0x0000008F, 0x00000000, 0x00000002,  9, "dialogbox" },         // (15, 8)
    { 264, KK_FUNC,      0x0000F0FF, 0x00000000, 0x00000103, 16, "dialogcontrolget" },  // (15, 15, 0; opt 15)
    { 265, KK_FUNC,      0x0000F0FF, 0x00000000, 0x00000004, 16, "dialogcontrolset" },  // (15, 15, 0, 15)
    { 266, KK_FUNC,      0x0000F0FF, 0x00000000, 0x00000004, 18, "dialogcontrolstate" },  // (15, 15, 0, 15)
    { 267, KK_FUNC,      0x000FF0FF, 0x00000000, 0x00000203, 12, "dialogobject" },      // (15, 15, 0; opt 15, 15)
    { 268, KK_FUNC,      0x00000F0F, 0x00000000, 0x00000003, 17, "dialogprocoptions" },  // (15, 0, 15)
    { 269, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 10, "dirattrget" },        // (8)
    { 270, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 12, "dirattrgetex" },      // (8)
    { 271, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 10, "dirattrset" },        // (8, 8)
    { 272, KK_FUNC,      0x00000008, 0x00000000, 0x00000003, 12, "dirattrsetex" },      // (8, 0, 0)
    { 273, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  9, "dirchange" },         // (8)
    { 274, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  8, "direxist" },          // (8)
    { 275, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  6, "dirget" },            // ()
    { 276, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  7, "dirhome" },           // ()
    { 277, KK_FUNC,      0x00000008, 0x00000000, 0x00000101, 14, "dirinfotoarray" },    // (8; opt 0)
    { 278, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 10, "diritemize" },        // (8)
    { 279, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  7, "dirmake" },           // (8)
    { 280, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  9, "dirremove" },         // (8)
    { 281, KK_FUNC,      0x00000088, 0x00000000, 0x00000002,  9, "dirrename" },         // (8, 8)
    { 282, KK_FUNC,      0x00000008, 0x00000000, 0x00000102,  7, "dirsize" },           // (8, 0; opt 0)
    { 283, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "dirwindows" },        // (0)
    { 284, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  9, "diskexist" },         // (8)
    { 285, KK_FUNC,      0x00000008, 0x00000000, 0x00000101,  8, "diskfree" },          // (8; opt 0)
    { 286, KK_FUNC,      0x00000008, 0x00000000, 0x00000002,  8, "diskinfo" },          // (8, 0)
    { 287, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  8, "diskscan" },          // (0)
    { 288, KK_FUNC,      0x00000008, 0x00000000, 0x00000101,  8, "disksize" },          // (8; opt 0)
    { 289, KK_FUNC,      0x00000008, 0x00000000, 0x00000002, 11, "diskvolinfo" },       // (8, 0)
    { 290, KK_FUNC,      0x00000FF0, 0x00000000, 0x00000003,  7, "display" },           // (0, 15, 15)
    { 291, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF,  7, "dllcall" },           // reads its own argument list
    { 292, KK_FUNC,      0x00000111, 0x00000000, 0x00000003, 17, "dllcallbackcreate" },  // (1, 1, 1)
    { 293, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 18, "dllcallbackdestroy" },  // (0)
    { 294, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF, 12, "dllcallcdecl" },      // reads its own argument list
    { 295, KK_FUNC,      0x00000001, 0x00000000, 0x00000001,  7, "dllfree" },           // (1)
    { 296, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  8, "dllhinst" },          // (7)
    { 297, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  7, "dllhwnd" },           // (7)
    { 298, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 12, "dlllasterror" },      // ()
    { 299, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  7, "dllload" },           // (8)
    { 300, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "dosversion" },        // (0)
    { 301, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x000000FF,  4, "drop" },              // variable-name function, list of names
    { 302, KK_FUNC,      0x00000001, 0x00000000, 0x00000001,  8, "dropwild" },          // (1)
    // ---- "e" ----
    { 303, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  4, "else" },
    { 304, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  6, "elseif" },
    { 305, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  3, "end" },
    { 306, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  6, "endfor" },
    { 307, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  5, "endif" },
    { 308, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  9, "endselect" },
    { 309, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 10, "endsession" },        // ()
    { 310, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  9, "endswitch" },
    { 311, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  8, "endwhile" },
    { 312, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 11, "environment" },       // (7)
    { 313, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 10, "environset" },        // (7, 7)
    { 314, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 10, "envitemize" },        // ()
    { 315, KK_FUNC,      0x00000100, 0x00000000, 0x00000003, 10, "errorevent" },        // (0, 0, 1)
    { 316, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  9, "errormode" },         // (0)
    { 317, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  9, "exclusive" },         // (0)
    { 318, KK_COMMAND,   0x00000000, 0x00000000, 0x00000000,  7, "execute" },
    { 319, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 11, "exetypeinfo" },       // (8)
    { 320, KK_COMMAND,   0x00000000, 0x00000000, 0x00000000,  4, "exit" },
    { 321, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  3, "exp" },               // (2)
    // ---- "f" ----
    { 322, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "fabs" },              // (2)
    { 323, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 10, "fileappend" },        // (8, 8)
    { 324, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 11, "fileattrget" },       // (8)
    { 325, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 13, "fileattrgetex" },     // (8)
    { 326, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 11, "fileattrset" },       // (8, 8)
    { 327, KK_FUNC,      0x00000008, 0x00000000, 0x00000003, 13, "fileattrsetex" },     // (8, 0, 0)
    { 328, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 12, "filebasename" },      // (8)
    { 329, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  9, "fileclose" },         // (0)
    { 330, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 11, "filecompare" },       // (8, 8)
    { 331, KK_FUNC,      0x00000088, 0x00000000, 0x00000003,  8, "filecopy" },          // (8, 8, 0)
    { 332, KK_FUNC,      0x00008088, 0x00000000, 0x00000004, 12, "filecopyattr" },      // (8, 8, 0, 8)
    { 333, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 14, "filecreatetemp" },    // (8)
    { 334, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 10, "filedelete" },        // (8)
    { 335, KK_FUNC,      0x00008088, 0x00000000, 0x00000203, 10, "filedigest" },        // (8, 8, 0; opt 8, 0)
    { 336, KK_FUNC,      0x00008880, 0x00000000, 0x00000203, 16, "filedigestgetkey" },  // (0, 8, 8; opt 8, 0)
    { 337, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  9, "fileexist" },         // (8)
    { 338, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 13, "fileextension" },     // (8)
    { 339, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 12, "filefullname" },      // (8)
    { 340, KK_FUNC,      0x00000088, 0x00000000, 0x00000101,  7, "fileget" },           // (8; opt 8)
    { 341, KK_FUNC,      0x00000058, 0x00000000, 0x00000101,  8, "filegetw" },          // (8; opt 5)
    { 342, KK_FUNC,      0x00000008, 0x00000000, 0x00000101, 15, "fileinfotoarray" },   // (8; opt 0)
    { 343, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 11, "fileitemize" },       // (8)
    { 344, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 12, "fileitempath" },      // (8)
    { 345, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 10, "filelocate" },        // (8)
    { 346, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 11, "filemapname" },       // (8, 8)
    { 347, KK_FUNC,      0x00000088, 0x00000000, 0x00000003,  8, "filemove" },          // (8, 8, 0)
    { 348, KK_FUNC,      0x00008088, 0x00000000, 0x00000004, 12, "filemoveattr" },      // (8, 8, 0, 8)
    { 349, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 13, "filenameeval1" },     // (8, 8)
    { 350, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 13, "filenameeval2" },     // (8, 8)
    { 351, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 12, "filenamelong" },      // (8)
    { 352, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 13, "filenameshort" },     // (8)
    { 353, KK_FUNC,      0x00000088, 0x00000000, 0x00000202,  8, "fileopen" },          // (8, 8; opt 0, 0)
    { 354, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  8, "filepath" },          // (8)
    { 355, KK_FUNC,      0x00000018, 0x00000000, 0x00000002,  7, "fileput" },           // (8, 1)
    { 356, KK_FUNC,      0x00000058, 0x00000000, 0x00000002,  8, "fileputw" },          // (8, 5)
    { 357, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  8, "fileread" },          // (0)
    { 358, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 10, "filerename" },        // (8, 8)
    { 359, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  8, "fileroot" },          // (8)
    { 360, KK_FUNC,      0x00000008, 0x00000000, 0x00000101,  8, "filesize" },          // (8; opt 0)
    { 361, KK_FUNC,      0x00000008, 0x00000000, 0x00000101, 10, "filesizeex" },        // (8; opt 0)
    { 362, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 12, "filetimecode" },      // (8)
    { 363, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 11, "filetimeget" },       // (8)
    { 364, KK_FUNC,      0x00000008, 0x00000000, 0x00000002, 13, "filetimegetex" },     // (8, 0)
    { 365, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 11, "filetimeset" },       // (8, 8)
    { 366, KK_FUNC,      0x00000088, 0x00000000, 0x00000003, 13, "filetimesetex" },     // (8, 8, 0)
    { 367, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 13, "filetimetouch" },     // (8)
    { 368, KK_FUNC,      0x00000888, 0x00000000, 0x00000003, 11, "fileverinfo" },       // (8, 8, 8)
    { 369, KK_FUNC,      0x00000080, 0x00000000, 0x00000002,  9, "filewrite" },         // (0, 8)
    { 370, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 10, "fileymdhms" },        // (8)
    { 371, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 10, "findwindow" },        // (7)
    { 372, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  5, "floor" },             // (2)
    { 373, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  3, "for" },
    { 374, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  7, "foreach" },
    // ---- "g" ----
    { 375, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 12, "getexacttime" },      // ()
    { 376, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF,  9, "getobject" },         // reads its own argument list
    { 377, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 12, "gettickcount" },      // ()
    { 378, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  5, "gosub" },
    { 379, KK_COMMAND,   0x00000000, 0x00000000, 0x00000000,  4, "goto" },
    // ---- "i" ----
    { 380, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 11, "iconarrange" },       // ()
    { 381, KK_FUNC,      0x00000088, 0x00000000, 0x00000003, 11, "iconextract" },       // (8, 8, 0)
    { 382, KK_FUNC,      0x00000008, 0x00000000, 0x00000002,  8, "iconinfo" },          // (8, 0)
    { 383, KK_FUNC,      0x00000088, 0x00000000, 0x00000102, 11, "iconreplace" },       // (8, 8; opt 0)
    { 384, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  2, "if" },
    { 385, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 11, "ignoreinput" },       // (0)
    { 386, KK_FUNC,      0x00000077, 0x00000000, 0x00000002,  9, "inidelete" },         // (7, 7)
    { 387, KK_FUNC,      0x00000777, 0x00000000, 0x00000003, 12, "inideletepvt" },      // (7, 7, 7)
    { 388, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 10, "iniitemize" },        // (7)
    { 389, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 13, "iniitemizepvt" },     // (7, 7)
    { 390, KK_FUNC,      0x00000777, 0x00000000, 0x00000003,  7, "iniread" },           // (7, 7, 7)
    { 391, KK_FUNC,      0x00007777, 0x00000000, 0x00000004, 10, "inireadpvt" },        // (7, 7, 7, 7)
    { 392, KK_FUNC,      0x00000777, 0x00000000, 0x00000003,  8, "iniwrite" },          // (7, 7, 7)
    { 393, KK_FUNC,      0x00007777, 0x00000000, 0x00000004, 11, "iniwritepvt" },       // (7, 7, 7, 7)
    { 394, KK_FUNC,      0x00000888, 0x00000000, 0x00000005, 11, "installfile" },       // (8, 8, 8, 0, 0)
    { 395, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  3, "int" },               // (15)
    { 396, KK_FUNC,      0x00011110, 0x00000000, 0x00000401, 10, "intcontrol" },        // (0; opt 1, 1, 1, 1)
    { 397, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000001,  9, "isdefined" },         // variable-name function
    { 398, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  7, "isfloat" },           // (15)
    { 399, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  5, "isint" },             // (15)
    { 400, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  9, "iskeydown" },         // (0)
    { 401, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  8, "isnumber" },          // (15)
    { 402, KK_FUNC,      0x00000066, 0x00000000, 0x00000002,  9, "itemcount" },         // (6, 6)
    { 403, KK_FUNC,      0x00000606, 0x00000000, 0x00000102, 12, "itemcountcsv" },      // (6, 0; opt 6)
    { 404, KK_FUNC,      0x00000660, 0x00000000, 0x00000003, 11, "itemextract" },       // (0, 6, 6)
    { 405, KK_FUNC,      0x00006060, 0x00000000, 0x00000103, 14, "itemextractcsv" },    // (0, 6, 0; opt 6)
    { 406, KK_FUNC,      0x00006606, 0x00000000, 0x00000004, 10, "iteminsert" },        // (6, 0, 6, 6)
    { 407, KK_FUNC,      0x00000666, 0x00000000, 0x00000003, 10, "itemlocate" },        // (6, 6, 6)
    { 408, KK_FUNC,      0x00000666, 0x00000000, 0x00000004, 14, "itemlocatewild" },    // (6, 6, 6, 0)
    { 409, KK_FUNC,      0x00000660, 0x00000000, 0x00000003, 10, "itemremove" },        // (0, 6, 6)
    { 410, KK_FUNC,      0x00006606, 0x00000000, 0x00000004, 11, "itemreplace" },       // (6, 0, 6, 6)
    { 411, KK_FUNC,      0x00000FFF, 0x00000000, 0x00000003, 10, "itemselect" },        // (15, 15, 15)
    { 412, KK_FUNC,      0x00000066, 0x00000000, 0x00000002,  8, "itemsort" },          // (6, 6)
    { 413, KK_FUNC,      0x00000066, 0x00000000, 0x00000002, 10, "itemsortnc" },        // (6, 6)
    // ---- "k" ----
    // Reserved slot: no function is provided under this identifier. It keeps every
    // later identifier at its fixed value. Its name holds a control byte, so no
    // script word can match it; the tokenizer also skips it by identifier, and a
    // call that reaches the dispatcher fails as an undefined function (3046).
    { 414, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  2, "k\x01" },
    { 415, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 12, "keytoggleget" },      // (0)
    { 416, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 12, "keytoggleset" },      // (0, 0)
    // ---- "l" ----
    { 417, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  9, "lasterror" },         // ()
    { 418, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  5, "log10" },             // (2)
    { 419, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  7, "logdisk" },           // (8)
    { 420, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "loge" },              // (2)
    // ---- "m" ----
    { 421, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF,  3, "max" },               // reads its own argument list
    { 422, KK_FUNC,      0x000000FF, 0x00000000, 0x00000002,  7, "message" },           // (15, 15)
    { 423, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF,  3, "min" },               // reads its own argument list
    { 424, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  3, "mod" },
    { 425, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 10, "mouseclick" },        // (0, 0)
    { 426, KK_FUNC,      0x00000777, 0x00000000, 0x00000003, 13, "mouseclickbtn" },     // (7, 7, 7)
    { 427, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 11, "mousecoords" },       // (7, 7)
    { 428, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  9, "mouseinfo" },         // (0)
    { 429, KK_FUNC,      0x00007700, 0x00000000, 0x00000004,  9, "mousemove" },         // (0, 0, 7, 7)
    { 430, KK_FUNC,      0x000F0777, 0x00000000, 0x00000005,  9, "mouseplay" },         // (7, 7, 7, 0, 15)
    { 431, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 10, "msgtextget" },        // (7)
    // ---- "n" ----
    { 432, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  7, "netinfo" },           // (0)
    { 433, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  4, "next" },
    { 434, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  8, "num2char" },          // (0)
    // ---- "o" ----
    { 435, KK_FUNC,      0x0000000F, 0x00000000, 0x00000002, 12, "objectaccess" },      // (15, 0)
    { 436, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 11, "objectclose" },       // (15)
    { 437, KK_FUNC,      0xFFFFFFF7, 0xFFFFFFFF, 0x00000F01, 12, "objectclrnew" },      // (7; opt 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15)
    { 438, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 15, "objectclroption" },   // (7, 7)
    { 439, KK_FUNC,      0x000000F7, 0x00000000, 0x00000101, 13, "objectclrtype" },     // (7; opt 15)
    { 440, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 21, "objectcollectionclose" },  // (15)
    { 441, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 20, "objectcollectionnext" },  // (15)
    { 442, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 20, "objectcollectionopen" },  // (15)
    { 443, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 18, "objectconstantsget" },  // (15)
    { 444, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 18, "objectconsttoarray" },  // (15)
    { 445, KK_FUNC,      0x000000FF, 0x00000000, 0x00000101, 12, "objectcreate" },      // (15; opt 15)
    { 446, KK_FUNC,      0x00000FFF, 0x00000000, 0x00000003, 14, "objecteventadd" },    // (15, 15, 15)
    { 447, KK_FUNC,      0x000000FF, 0x00000000, 0x00000002, 17, "objecteventremove" },  // (15, 15)
    { 448, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF,  9, "objectget" },         // reads its own argument list
    { 449, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001, 10, "objectopen" },        // (15)
    { 450, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF, 10, "objecttype" },        // reads its own argument list
    { 451, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000001, 13, "objecttypeget" },     // variable-name function
    // ---- "p" ----
    { 452, KK_FUNC,      0x00000006, 0x00000000, 0x00000001,  9, "parsedata" },         // (6)
    { 453, KK_FUNC,      0x000000FF, 0x00000000, 0x00000002,  5, "pause" },             // (15, 15)
    { 454, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 15, "pipeclientclose" },   // (0)
    { 455, KK_FUNC,      0x00000001, 0x00000000, 0x00000002, 14, "pipeclientopen" },    // (1, 0)
    { 456, KK_FUNC,      0x00000010, 0x00000000, 0x00000003, 22, "pipeclientsendrecvdata" },  // (0, 1, 0)
    { 457, KK_FUNC,      0x000000F0, 0x00000000, 0x00000002,  8, "pipeinfo" },          // (0, 15)
    { 458, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 15, "pipeserverclose" },   // (0, 0)
    { 459, KK_FUNC,      0x00000001, 0x00000000, 0x00000002, 16, "pipeservercreate" },  // (1, 0)
    { 460, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 14, "pipeserverread" },    // (0, 0)
    { 461, KK_FUNC,      0x00000010, 0x00000000, 0x00000002, 15, "pipeserverwrite" },   // (0, 1)
    { 462, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  9, "playmedia" },         // (7)
    { 463, KK_FUNC,      0x00000008, 0x00000000, 0x00000002,  8, "playmidi" },          // (8, 0)
    { 464, KK_FUNC,      0x00000008, 0x00000000, 0x00000002, 12, "playwaveform" },      // (8, 0)
    { 465, KK_FUNC,      0x0000F088, 0x00000000, 0x00000004,  5, "print" },             // (8, 8, 0, 15)
    { 466, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000001,  9, "ptrglobal" },         // variable-name function
    { 467, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000001, 15, "ptrglobaldefine" },   // variable-name function
    { 468, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000001, 13, "ptrglobaltest" },     // variable-name function
    { 469, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000002, 13, "ptrpersistent" },     // variable-name function
    // ---- "r" ----
    { 470, KK_FUNC,      0x0000000F, 0x00000000, 0x00000001,  6, "random" },            // (15)
    { 471, KK_FUNC,      0x00000077, 0x00000000, 0x00000102,  6, "regapp" },            // (7, 7; opt 0)
    { 472, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 11, "regclosekey" },       // (0)
    { 473, KK_FUNC,      0x00000707, 0x00000000, 0x00000102, 10, "regconnect" },        // (7, 0; opt 7)
    { 474, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 12, "regcreatekey" },      // (0, 7; opt 0)
    { 475, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 12, "regdeletekey" },      // (0, 7; opt 0)
    { 476, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 11, "regdelvalue" },       // (0, 7; opt 0)
    { 477, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 12, "regentrytype" },      // (0, 7; opt 0)
    { 478, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 11, "regexistkey" },       // (0, 7; opt 0)
    { 479, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 13, "regexistvalue" },     // (0, 7; opt 0)
    { 480, KK_FUNC,      0x00000770, 0x00000000, 0x00000003, 11, "regloadhive" },       // (0, 7, 7)
    { 481, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 12, "regopenflags" },      // (0)
    { 482, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 10, "regopenkey" },        // (0, 7; opt 0)
    { 483, KK_FUNC,      0x000F7770, 0x00000000, 0x00000005, 12, "regopenkeyex" },      // (0, 7, 7, 7, 15)
    { 484, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 11, "regquerybin" },       // (0, 7; opt 0)
    { 485, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 13, "regquerydword" },     // (0, 7; opt 0)
    { 486, KK_FUNC,      0x00000770, 0x00000000, 0x00000104, 10, "regqueryex" },        // (0, 7, 7, 0; opt 0)
    { 487, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 13, "regqueryexpsz" },     // (0, 7; opt 0)
    { 488, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 12, "regqueryitem" },      // (0, 7; opt 0)
    { 489, KK_FUNC,      0x00000000, 0x00000000, 0x00000002, 11, "regquerykey" },       // (0, 0)
    { 490, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 24, "regquerykeylastwritetime" },  // (0, 7; opt 0)
    { 491, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 12, "regquerykeys" },      // (0)
    { 492, KK_FUNC,      0x00000770, 0x00000000, 0x00000103, 13, "regquerymulsz" },     // (0, 7, 7; opt 0)
    { 493, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 13, "regqueryqword" },     // (0, 7; opt 0)
    { 494, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 11, "regquerystr" },       // (0, 7; opt 0)
    { 495, KK_FUNC,      0x00000070, 0x00000000, 0x00000102, 13, "regqueryvalue" },     // (0, 7; opt 0)
    { 496, KK_FUNC,      0x00000770, 0x00000000, 0x00000103,  9, "regsetbin" },         // (0, 7, 7; opt 0)
    { 497, KK_FUNC,      0x00000770, 0x00000000, 0x00000103, 11, "regsetdword" },       // (0, 7, 7; opt 0)
    { 498, KK_FUNC,      0x00007770, 0x00000000, 0x00000105,  8, "regsetex" },          // (0, 7, 7, 7, 0; opt 0)
    { 499, KK_FUNC,      0x00000770, 0x00000000, 0x00000103, 11, "regsetexpsz" },       // (0, 7, 7; opt 0)
    { 500, KK_FUNC,      0x00007770, 0x00000000, 0x00000104, 11, "regsetmulsz" },       // (0, 7, 7, 7; opt 0)
    { 501, KK_FUNC,      0x00000770, 0x00000000, 0x00000103, 11, "regsetqword" },       // (0, 7, 7; opt 0)
    { 502, KK_FUNC,      0x00000770, 0x00000000, 0x00000103, 11, "regsetvalue" },       // (0, 7, 7; opt 0)
    { 503, KK_FUNC,      0x00000070, 0x00000000, 0x00000002, 13, "regunloadhive" },     // (0, 7)
    { 504, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  6, "return" },
    { 505, KK_FUNC,      0x00000088, 0x00000000, 0x00000002,  3, "run" },               // (8, 8)
    { 506, KK_FUNC,      0x00000088, 0x00000000, 0x00000004, 10, "runenviron" },        // (8, 8, 0, 0)
    { 507, KK_FUNC,      0x00000088, 0x00000000, 0x00000002,  7, "runexit" },           // (8, 8)
    { 508, KK_FUNC,      0x00000088, 0x00000000, 0x00000002,  7, "runhide" },           // (8, 8)
    { 509, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 11, "runhidewait" },       // (8, 8)
    { 510, KK_FUNC,      0x00000088, 0x00000000, 0x00000002,  7, "runicon" },           // (8, 8)
    { 511, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 11, "runiconwait" },       // (8, 8)
    { 512, KK_FUNC,      0x00000888, 0x00000000, 0x00000005,  8, "runshell" },          // (8, 8, 8, 0, 0)
    { 513, KK_FUNC,      0x00000088, 0x00000000, 0x00000002,  7, "runwait" },           // (8, 8)
    { 514, KK_FUNC,      0x55500555, 0x00000000, 0x00000009, 12, "runwithlogon" },      // (5, 5, 5, 0, 0, 5, 5, 5, 0)
    { 515, KK_FUNC,      0x00000088, 0x00000000, 0x00000002,  7, "runzoom" },           // (8, 8)
    { 516, KK_FUNC,      0x00000088, 0x00000000, 0x00000002, 11, "runzoomwait" },       // (8, 8)
    // ---- "s" ----
    { 517, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  6, "select" },
    { 518, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  7, "sendkey" },           // (7)
    { 519, KK_FUNC,      0x00000777, 0x00000000, 0x00000003, 13, "sendkeyschild" },     // (7, 7, 7)
    { 520, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 10, "sendkeysto" },        // (7, 7)
    { 521, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 11, "sendmenusto" },       // (7, 7)
    { 522, KK_FUNC,      0x00000777, 0x00000000, 0x00000102, 13, "sendmenustoex" },     // (7, 7; opt 7)
    { 523, KK_FUNC,      0x0000F007, 0x00000000, 0x00000004, 12, "sendmessagea" },      // (7, 0, 0, 15)
    { 524, KK_FUNC,      0x0000F007, 0x00000000, 0x00000004, 12, "sendmessagew" },      // (7, 0, 0, 15)
    { 525, KK_FUNC,      0x00080888, 0x00000000, 0x00000005, 12, "shellexecute" },      // (8, 8, 8, 0, 8)
    { 526, KK_FUNC,      0x00000007, 0x00000000, 0x00000201, 11, "shortcutdir" },       // (7; opt 0, 0)
    { 527, KK_FUNC,      0x00008888, 0x00000000, 0x00000105, 12, "shortcutedit" },      // (8, 8, 8, 8, 0; opt 0)
    { 528, KK_FUNC,      0x00008778, 0x00000000, 0x00000105, 13, "shortcutextra" },     // (8, 7, 7, 8, 0; opt 0)
    { 529, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 12, "shortcutinfo" },      // (8)
    { 530, KK_FUNC,      0x00008888, 0x00000000, 0x00000105, 12, "shortcutmake" },      // (8, 8, 8, 8, 0; opt 0)
    { 531, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  3, "sin" },               // (2)
    { 532, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "sinh" },              // (2)
    { 533, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  8, "snapshot" },          // (0)
    { 534, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  6, "sounds" },            // (0)
    { 535, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 11, "soundvolume" },       // (0)
    { 536, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "sqrt" },              // (2)
    { 537, KK_FUNC,      0x00000006, 0x00000000, 0x00000002, 12, "strbytecount" },      // (6, 0)
    { 538, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF,  6, "strcat" },            // reads its own argument list
    { 539, KK_FUNC,      0x00000006, 0x00000000, 0x00000001, 12, "strcharcount" },      // (6)
    { 540, KK_FUNC,      0x00000888, 0x00000000, 0x00000005,  8, "strclean" },          // (8, 8, 8, 0, 0)
    { 541, KK_FUNC,      0x00000066, 0x00000000, 0x00000002,  6, "strcmp" },            // (6, 6)
    { 542, KK_FUNC,      0x00000088, 0x00000000, 0x00000005,  6, "strcnt" },            // (8, 8, 0, 0, 0)
    { 543, KK_FUNC,      0x00000006, 0x00000000, 0x00000002,  7, "strfill" },           // (6, 0)
    { 544, KK_FUNC,      0x00000066, 0x00000000, 0x00000003,  6, "strfix" },            // (6, 6, 0)
    { 545, KK_FUNC,      0x00000066, 0x00000000, 0x00000003, 11, "strfixbytes" },       // (6, 6, 0)
    { 546, KK_FUNC,      0x00000066, 0x00000000, 0x00000003, 12, "strfixbytesl" },      // (6, 6, 0)
    { 547, KK_FUNC,      0x00000066, 0x00000000, 0x00000003, 11, "strfixchars" },       // (6, 6, 0)
    { 548, KK_FUNC,      0x00000066, 0x00000000, 0x00000003, 12, "strfixcharsl" },      // (6, 6, 0)
    { 549, KK_FUNC,      0x00000066, 0x00000000, 0x00000003, 10, "strfixleft" },        // (6, 6, 0)
    { 550, KK_FUNC,      0x00000066, 0x00000000, 0x00000002,  7, "stricmp" },           // (6, 6)
    { 551, KK_FUNC,      0x00000066, 0x00000000, 0x00000004,  8, "strindex" },          // (6, 6, 0, 0)
    { 552, KK_FUNC,      0x00000088, 0x00000000, 0x00000004, 10, "strindexnc" },        // (8, 8, 0, 0)
    { 553, KK_FUNC,      0x00000088, 0x00000000, 0x00000003, 12, "strindexwild" },      // (8, 8, 0)
    { 554, KK_FUNC,      0x00000555, 0x00000000, 0x00000302,  9, "strinsert" },         // (5, 5; opt 5, 0, 0)
    { 555, KK_FUNC,      0x00000006, 0x00000000, 0x00000001,  6, "strlen" },            // (6)
    { 556, KK_FUNC,      0x00000088, 0x00000000, 0x00000003, 10, "strlenwild" },        // (8, 8, 0)
    { 557, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  8, "strlower" },          // (8)
    { 558, KK_FUNC,      0x00000555, 0x00000000, 0x00000302, 10, "stroverlay" },        // (5, 5; opt 5, 0, 0)
    { 559, KK_FUNC,      0x00000666, 0x00000000, 0x00000003, 10, "strreplace" },        // (6, 6, 6)
    { 560, KK_FUNC,      0x00000066, 0x00000000, 0x00000004,  7, "strscan" },           // (6, 6, 0, 0)
    { 561, KK_FUNC,      0x00000006, 0x00000000, 0x00000003,  6, "strsub" },            // (6, 0, 0)
    { 562, KK_FUNC,      0x00000088, 0x00000000, 0x00000003, 10, "strsubwild" },        // (8, 8, 0)
    { 563, KK_FUNC,      0x00000006, 0x00000000, 0x00000001,  7, "strtrim" },           // (6)
    { 564, KK_FUNC,      0x00000007, 0x00000000, 0x00000002, 11, "strtypeinfo" },       // (7, 0)
    { 565, KK_FUNC,      0x00000008, 0x00000000, 0x00000001,  8, "strupper" },          // (8)
    { 566, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  6, "switch" },
    { 567, KK_FUNC,      0x000000F0, 0x00000000, 0x00000003, 12, "sysparaminfo" },      // (0, 15, 0)
    // ---- "t" ----
    { 568, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  3, "tan" },               // (2)
    { 569, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  4, "tanh" },              // (2)
    { 570, KK_FUNC,      0x00000770, 0x00000000, 0x00000003,  9, "terminate" },         // (0, 7, 7)
    { 571, KK_FUNC,      0x00000008, 0x00000000, 0x00000101, 12, "terminateapp" },      // (8; opt 0)
    { 572, KK_FUNC,      0x0000008F, 0x00000000, 0x00000002,  7, "textbox" },           // (15, 8)
    { 573, KK_FUNC,      0x0000008F, 0x00000000, 0x00000002, 11, "textboxsort" },       // (15, 8)
    { 574, KK_FUNC,      0x00000FFF, 0x00000000, 0x00000003, 10, "textselect" },        // (15, 15, 15)
    { 575, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  4, "then" },
    { 576, KK_FUNC,      0x00000011, 0x00000000, 0x00000002,  7, "timeadd" },           // (1, 1)
    { 577, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  8, "timedate" },          // ()
    { 578, KK_FUNC,      0x00000002, 0x00000000, 0x00000001,  9, "timedelay" },         // (2)
    { 579, KK_FUNC,      0x00000011, 0x00000000, 0x00000002,  8, "timediff" },          // (1, 1)
    { 580, KK_FUNC,      0x00000011, 0x00000000, 0x00000002, 12, "timediffdays" },      // (1, 1)
    { 581, KK_FUNC,      0x00000011, 0x00000000, 0x00000002, 12, "timediffsecs" },      // (1, 1)
    { 582, KK_FUNC,      0x00000001, 0x00000000, 0x00000001, 13, "timejulianday" },     // (1)
    { 583, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 12, "timejultoymd" },      // (0)
    { 584, KK_FUNC,      0x00000011, 0x00000000, 0x00000002, 12, "timesubtract" },      // (1, 1)
    { 585, KK_FUNC,      0x00000001, 0x00000000, 0x00000001,  8, "timewait" },          // (1)
    { 586, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 10, "timeymdhms" },        // ()
    { 587, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  2, "to" },
    // ---- "u" ----
    { 588, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 17, "uacelevationlevel" },  // ()
    { 589, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 16, "uacexeprompttest" },  // (8)
    { 590, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 19, "uacmanifestsettings" },  // (0)
    { 591, KK_FUNC,      0x00000008, 0x00000000, 0x00000001, 21, "uacprotecteddirectory" },  // (8)
    // ---- "v" ----
    { 592, KK_NAMEFUNC,  0x00000000, 0x00000000, 0x00000001,  7, "vartype" },           // variable-name function
    { 593, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  7, "version" },           // ()
    { 594, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 10, "versiondll" },        // ()
    // ---- "w" ----
    { 595, KK_FUNC,      0x00077777, 0x00000000, 0x00000005, 10, "waitforkey" },        // (7, 7, 7, 7, 7)
    { 596, KK_FUNC,      0x00000027, 0x00000000, 0x00000002, 12, "waitforkeyex" },      // (7, 2)
    { 597, KK_FUNC,      0x00000008, 0x00000000, 0x00000002,  9, "wallpaper" },         // (8, 0)
    { 598, KK_STATEMENT, 0x00000000, 0x00000000, 0x00000000,  5, "while" },
    { 599, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 11, "winactivate" },       // (7)
    { 600, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 13, "winactivchild" },     // (7, 7)
    { 601, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 14, "winactivechild" },    // (7, 7)
    { 602, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "winarrange" },        // (0)
    { 603, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  8, "winclose" },          // (7)
    { 604, KK_FUNC,      0x00000000, 0x00000000, 0x000000FF, 11, "winclosenot" },       // reads its own argument list
    { 605, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  9, "winconfig" },         // ()
    { 606, KK_FUNC,      0x00000007, 0x00000000, 0x00000002, 11, "windowontop" },       // (7, 0)
    { 607, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 10, "winexename" },        // (7)
    { 608, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  8, "winexist" },          // (7)
    { 609, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 13, "winexistchild" },     // (7, 7)
    { 610, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 12, "wingetactive" },      // ()
    { 611, KK_FUNC,      0x00000778, 0x00000000, 0x00000003,  7, "winhelp" },           // (8, 7, 7)
    { 612, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  7, "winhide" },           // (7)
    { 613, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 10, "winiconize" },        // (7)
    { 614, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  8, "winidget" },          // (7)
    { 615, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  8, "winisdos" },          // (7)
    { 616, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 12, "winitemchild" },      // (7)
    { 617, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 10, "winitemize" },        // ()
    { 618, KK_FUNC,      0x00000007, 0x00000000, 0x00000103, 12, "winitemizeex" },      // (7, 0, 0; opt 0)
    { 619, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 13, "winitemnameid" },     // ()
    { 620, KK_FUNC,      0x00000000, 0x00000000, 0x00000003, 13, "winitemprocid" },     // (0, 0, 0)
    { 621, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "winmetrics" },        // (0)
    { 622, KK_FUNC,      0x00000000, 0x00000000, 0x00000000,  7, "winname" },           // ()
    { 623, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "winparmget" },        // (0)
    { 624, KK_FUNC,      0x00000070, 0x00000000, 0x00000003, 10, "winparmset" },        // (0, 7, 0)
    { 625, KK_FUNC,      0x00070000, 0x00000000, 0x00000005,  8, "winplace" },          // (0, 0, 0, 0, 7)
    { 626, KK_FUNC,      0x00770000, 0x00000000, 0x00000006, 13, "winplacechild" },     // (0, 0, 0, 0, 7, 7)
    { 627, KK_FUNC,      0x00000070, 0x00000000, 0x00000002, 11, "winplaceget" },       // (0, 7)
    { 628, KK_FUNC,      0x00000770, 0x00000000, 0x00000003, 11, "winplaceset" },       // (0, 7, 7)
    { 629, KK_FUNC,      0x00000007, 0x00000000, 0x00000001, 11, "winposition" },       // (7)
    { 630, KK_FUNC,      0x00000077, 0x00000000, 0x00000002, 16, "winpositionchild" },  // (7, 7)
    { 631, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 12, "winresources" },      // (0)
    { 632, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  7, "winshow" },           // (7)
    { 633, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  8, "winstate" },          // (7)
    { 634, KK_FUNC,      0x00000000, 0x00000000, 0x00000000, 10, "winsysinfo" },        // ()
    { 635, KK_FUNC,      0x00000077, 0x00000000, 0x00000002,  8, "wintitle" },          // (7, 7)
    { 636, KK_FUNC,      0x00000000, 0x00000000, 0x00000001, 10, "winversion" },        // (0)
    { 637, KK_FUNC,      0x00000077, 0x00000000, 0x00000003, 12, "winwaitchild" },      // (7, 7, 0)
    { 638, KK_FUNC,      0x00000007, 0x00000000, 0x00000101, 12, "winwaitclose" },      // (7; opt 0)
    { 639, KK_FUNC,      0x00000007, 0x00000000, 0x00000002, 12, "winwaitexist" },      // (7, 0)
    { 640, KK_FUNC,      0x00000007, 0x00000000, 0x00000002, 12, "winwaitready" },      // (7, 0)
    { 641, KK_FUNC,      0x00000007, 0x00000000, 0x00000001,  7, "winzoom" },           // (7)
    // ---- "y" ----
    { 642, KK_COMMAND,   0x00000000, 0x00000000, 0x00000000,  5, "yield" },
    { 643, KK_FUNC,      0x00000000, 0x00000000, 0x00000001,  6, "yields" },            // (0)
    // ---- "|" ----
    { 644, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  1, "|" },
    { 645, KK_BINOP,     0x00000000, 0x00000000, 0x00000000,  2, "||" },
    // ---- "~" ----
    { 646, KK_UNOP,      0x00000000, 0x00000000, 0x00000000,  1, "~" },
};

namespace {

// Counts the entries of one kind by scanning the whole table. It is constexpr so the
// static_asserts below can call it while compiling, and nothing in this file calls it at run time.
// For example, KK_COMMAND meets beep, execute, exit, goto and yield and returns 5, while KK_CONST
// covers the whole "@" group.
constexpr int countKind(uint32_t kind) {
    // The count starts at zero, so a kind with no entries returns 0, and its assertion passes only
    // if it expects 0.
    int n = 0;
    // The range-for visits every slot up to kKeywordCount, including the reserved "k\x01" slot.
    // That slot has kind KK_FUNC, so it counts toward the function total even though no function
    // stands behind it.
    for (const VorelKeyword &k : kKeywords)
        if (k.kind == kind) ++n;
    // Returns the plain tally. Duplicate names are not detected here; only the number of entries
    // of that kind matters.
    return n;
}

// Enforces the rule that each identifier equals its array index, which the header comment relies
// on for operators, statement words and dispatch ranges. Example: deleting the reserved slot moves
// keytoggleget (identifier 415) to index 414. The comparison 415 != 414 then fails, and the
// assertion below stops the build.
constexpr bool idsArePositions() {
    // The index loop also catches a bound larger than the initializer list. Any extra trailing
    // slots would be value-initialized with identifier 0, so index 647 would compare 0 against 647
    // and fail. The index is cast to uint32_t so the comparison is done between unsigned values.
    for (int i = 0; i < kKeywordCount; ++i)
        if (kKeywords[i].id != static_cast<uint32_t>(i)) return false;
    // Reached only when every index matched its identifier, that is, when identifiers run 0, 1, 2
    // … without gaps or repeats up to the last entry ("~", 646).
    return true;
}

// Checks only that first bytes never decrease from one entry to the next. The order of names
// inside a group is not examined, which is how "binaryand" can stay ahead of "binaryallocarray": a
// full byte comparison would put "binaryal…" first. The groups pass in ascending byte order, for
// example '?' (0x3F), '@' (0x40), '[' (0x5B), '^' (0x5E), 'a' (0x61), then on to '|' (0x7C) and
// '~' (0x7E).
constexpr bool groupedByFirstByte() {
    // Starts at index 1 because each entry is compared with the one before it; equal first bytes
    // are allowed, so a group of any size passes. The comparison goes through unsigned char so
    // that a first byte of 0x80 or above counts as larger than '~' rather than as a negative value
    // that would sort ahead of '!'.
    for (int i = 1; i < kKeywordCount; ++i)
        if (static_cast<unsigned char>(kKeywords[i].name[0]) <
            static_cast<unsigned char>(kKeywords[i - 1].name[0]))
            return false;
    // Reached only when no entry starts with a smaller byte than the one before it; within a
    // group, any order of names returns true.
    return true;
}

// Ensures no fixed-arity function declares more arguments than its type masks can describe.
// maskLow and maskHigh each hold eight 4-bit codes, sixteen in all. Example: objectclrnew has
// count word 0x00000F01, read as 1 required plus 15 optional, which gives 16 and passes. Its
// maskLow 0xFFFFFFF7 supplies codes 7 and then seven 15s, and maskHigh 0xFFFFFFFF supplies the
// other eight. A seventeenth argument would have no code to read.
constexpr bool functionCountsValid() {
    // Walks all entries, including operators and constants; the next test narrows the walk to
    // functions.
    for (const VorelKeyword &k : kKeywords) {
        // Only KK_FUNC rows are checked. Name functions such as drop have count word 0x000000FF
        // but an unused mask, so they never reach the limit test and cannot fail it.
        if (k.kind != KK_FUNC) continue;
        // Skips functions that read their own argument list, such as average, dllcall, max, min,
        // strcat and winclosenot, whose count word is 0x000000FF. As the entry comments read that
        // word, the required byte is 255, which alone exceeds 16. The assertion therefore holds
        // only if that byte decodes to kSelfParsing.
        if (keywordRequiredArgs(k.count) == kSelfParsing) continue;
        // Required plus optional must not exceed 16. For example, arraylocate's 0x00000502 gives 2
        // + 5 = 7, arrayswapelements' 0x0000000B gives 11 + 0 = 11, and runwithlogon's 0x00000009
        // gives 9, whose ninth code comes from maskHigh, where it is 0. The empty row for about
        // (count 0) gives 0 and passes.
        if (keywordRequiredArgs(k.count) + keywordOptionalArgs(k.count) > 16) return false;
    }
    // Reached only when every fixed-arity function fits in the sixteen available codes.
    return true;
}

// Eighteen binary-operator entries. Besides the symbol operators, these include "(", ")", "[",
// "]", ",", ":", "::", "=" and the words "by" and "mod". The eight kind counts add up to 647, the
// number of identifiers 0 through 646, so every entry has one of these eight kinds. Changing any
// entry's kind breaks two of these assertions at once.
static_assert(countKind(KK_BINOP) == 18);
// Six unary entries: "!", "&", "*", "+", "-" and "~". "+" and "-" have only a one-byte unary entry
// in their groups, while "&" and "*" are followed by the binary "&&" and "**".
static_assert(countKind(KK_UNOP) == 6);
// Seven relational entries: "!=", "<", "<=", "<>", "==", ">" and ">=". The single "=" is a binary
// operator and is not counted here, and neither are "<<" and ">>".
static_assert(countKind(KK_RELOP) == 7);
// 480 function entries. This count includes the reserved "k\x01" slot and every self-parsing
// function, so turning the reserved slot into another kind would fail this assertion as well as
// the one for that kind.
static_assert(countKind(KK_FUNC) == 480);
// 100 constants: exactly the "@" group, identifiers 28 through 127. Since no constant lies outside
// that run, adding or removing one would also shift the identifiers of every later operator,
// function and statement.
static_assert(countKind(KK_CONST) == 100);
// Five commands: beep, execute, exit, goto and yield. yield is a command while the similar yields
// is a one-argument function, so the two must not be merged.
static_assert(countKind(KK_COMMAND) == 5);
// Nine name functions: ?makepointer, drop, isdefined, objecttypeget, ptrglobal, ptrglobaldefine,
// ptrglobaltest, ptrpersistent and vartype. Their count word records only arity (1, 2, or 255 for
// drop) and is never checked against the mask limit.
static_assert(countKind(KK_NAMEFUNC) == 9);
// Twenty-two statement words. Besides the block keywords this includes then, to, next, gosub,
// return, break and continue, while "by" is counted as a binary operator instead.
static_assert(countKind(KK_STATEMENT) == 22);
// Fails the build when any entry's identifier differs from its index, for example after an
// insertion, a deletion or a swap of two rows.
static_assert(idsArePositions(), "identifier differs from position");
// Fails the build when a row is placed in a group whose first byte is lower than the one before
// it. Misordered names within one group still pass.
static_assert(groupedByFirstByte(), "table not grouped by first byte");
// Fails the build when a fixed-arity function would need a seventeenth type code. Self-parsing
// functions and name functions are exempt.
static_assert(functionCountsValid(), "a function allows more than 16 arguments");

}  // namespace

}  // namespace vorel
