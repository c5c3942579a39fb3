// A context set up the way the init entry sets it up, for testing engine
// internals without going through a host.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include "chars.h"
#include "context.h"
#include "heap.h"
#include "loader.h"
#include "tokenizer.h"
#include "values.h"
#include "variables.h"

namespace vorel::test {

// Each test gets a fresh zeroed context, its own heap and its own variable table. SetUp builds
// them in order and TearDown frees them.
class EngineTest : public ::testing::Test {
protected:
    // 8 MiB of address space is reserved, but only the first 64 KiB is committed and formatted as
    // the heap.
    static constexpr uint32_t kReserve = 8u << 20;
    static constexpr uint32_t kCommit = 64u << 10;
    static constexpr uint16_t kCapacity = 200;

    void SetUp() override {
        InitCharTables();
        InitScramble();
        BuildKeywordIndex();
        // calloc leaves every field of the context zero apart from the few set below. The Free
        // deleter releases it with free, to match calloc.
        ctx_.reset(static_cast<Context *>(calloc(1, sizeof(Context))));
        c = ctx_.get();
        c->decimals = -1;
        c->errorMode = 1;
        c->runningUdf = kMainScript;
        // Reserved with no access; only the committed part below can be touched.
        heap = static_cast<uint8_t *>(VirtualAlloc(nullptr, kReserve, MEM_RESERVE, PAGE_NOACCESS));
        ASSERT_TRUE(heap);
        ASSERT_TRUE(VirtualAlloc(heap, kCommit, MEM_COMMIT, PAGE_READWRITE));
        desc[0] = 1;
        HeapFormat(c, heap, kCommit, desc);
        // The variable table is a zeroed moveable block. It stays locked for frame 0 until
        // TearDown unlocks and frees it.
        table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kCapacity * sizeof(VorelVarRecord));
        BindVariableTable(c, table, kCapacity);
        c->frames[0].vars = static_cast<VorelVarRecord *>(GlobalLock(table));
    }
    void TearDown() override {
        GlobalUnlock(table);
        GlobalFree(table);
        VirtualFree(heap, 0, MEM_RELEASE);
    }

    // Tokenizes a statement; the text lives in the context's line buffer.
    void Begin(const std::string &text) {
        // snprintf truncates text longer than the line buffer instead of overrunning it.
        snprintf(c->line, sizeof c->line, "%s", text.c_str());
        BeginStatement(c, c->line);
    }
    // Copies the heap string the value refers to into a std::string.
    std::string Str(const VorelValue &v) { return HeapStr(c, v.v.str); }

    struct Free { void operator()(Context *p) const { free(p); } };
    std::unique_ptr<Context, Free> ctx_;
    Context *c = nullptr;
    uint8_t *heap = nullptr;
    uint8_t desc[VOREL_HEAP_DESC_SIZE] = {};
    HGLOBAL table = nullptr;
};

}  // namespace vorel::test
