// The word-at-a-time string scans agree with the byte-wise ones at every
// alignment and length.
#include <gtest/gtest.h>

#include <cstring>

#include "fastmem.h"

namespace vorel {
namespace {

TEST(FastMem, AgreesWithTheLibraryAtEveryAlignment) {
    alignas(16) char buf[80];
    for (int start = 0; start < 8; ++start) {
        for (int len = 0; len < 40; ++len) {
            memset(buf, 'a', sizeof buf);
            buf[start + len] = 0;
            if (len > 2) buf[start + len / 2] = '%';
            const char *s = buf + start;
            EXPECT_EQ(FastStrLen(s), strlen(s)) << start << " " << len;
            EXPECT_EQ(FastHasChar(s, '%'), strchr(s, '%') != nullptr) << start << " " << len;
            EXPECT_EQ(FastHasChar(s, 'b'), false);
        }
    }
    // High bytes are not mistaken for a terminator.
    const char high[] = "\x80\xff\x81\x7f\x01x";
    EXPECT_EQ(FastStrLen(high), strlen(high));
    EXPECT_TRUE(FastHasChar(high, 'x'));
}

}  // namespace
}  // namespace vorel
