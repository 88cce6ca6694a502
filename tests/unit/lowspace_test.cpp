// The low-space test and the overflow-free scaling behind the percentage
// and the bar width.
#include <gtest/gtest.h>
#include <climits>
#include <random>
#include "app/settings.h"
#include "drives/drives.h"
#include "tests/support/program_state.h"

namespace {

struct LowCase {
    DWORD exShow;
    DWORD typeBits;
    LONG exFlag;
    LONG exFree;
    ULONGLONG total, free;
    int low;
};

void ExpectLowCases(const LowCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const LowCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": ExShow " << c.exShow << " type 0x" << std::hex
                                        << c.typeBits << std::dec << " ExFlag " << c.exFlag << " ExFree "
                                        << c.exFree << " total " << c.total << " free " << c.free);
        ResetProgramState();
        AppSettings.ExShow = c.exShow;
        AppSettings.ExFlag = c.exFlag;
        AppSettings.ExFree = c.exFree;
        int lowCount = 7;
        EXPECT_EQ(IsDriveLow(c.total, c.free, &lowCount, c.typeBits), c.low);
        EXPECT_EQ(lowCount, 7 + c.low);  // counted exactly when low
    }
}

TEST(IsDriveLow, DecidesByTheChosenUnitWithTruncatedFigures) {
    const LowCase cases[] = {
        {1, 0x04, 0, 50, 1000000000, 0, 0},          // removable: excluded
        {1, 0x08, 0, 50, 1000000000, 40000000, 1},   // 38 MB
        {1, 0x10, 1, 10, 1000000000, 50000000, 1},   // network, 5 %
        {0, 0x20, 0, 50, 700000000, 0, 1},           // CD-ROM not excluded when ExShow is off
        {0, 0x08, 0, 50, 1000000000, 52428800, 1},   // exactly 50 MB
        {0, 0x08, 0, 50, 1000000000, 53477375, 1},   // 50.99 MB
        {0, 0x08, 0, 50, 1000000000, 53477376, 0},   // 51 MB
        {0, 0x08, 1, 10, 1000000000, 109999999, 1},  // 10.99 %
        {0, 0x08, 1, 10, 1000000000, 110000000, 0},  // 11 %
        {0, 0x08, 1, 10, 1000000000, 1000000, 1},    // 0.1 %, the megabytes play no part
        {0, 0x08, 0, 10, 1000000000, 90000000, 0},   // 85 MB, the percentage plays no part
        {0, 0x08, 1, 50, 0, 0, 0},                   // total 0: no percentage test
        {0, 0x08, 0, 50, 0, 0, 1},                   // total 0 still passes by megabytes
        {0, 0x08, 2, 50, 1000000000, 0, 0},          // unit 2 is never low
        {0, 0x08, 0, 0, 1000000000, 1048575, 1},     // 0 MB <= 0
        {0, 0x08, 0, -1, 1000000000, 999999999, 1},  // threshold 2^64 - 1
        // Further edges.
        {1, 0x18, 0, 50, 1000000000, 0, 1},          // both tested bits
        {1, 0x40, 0, 50, 1000000000, 0, 0},          // RAM disk excluded
        {1, 0x01, 1, 50, 1000000000, 0, 0},          // unknown type excluded
        {0, 0x08, 0, 0, 1000000000, 1048576, 0},     // exactly 1 MB with threshold 0
        {0, 0x08, 1, 0, 1000000000, 9999999, 1},     // 0.99 % with threshold 0
        {0, 0x08, 1, -1, 0, 0, 0},                   // negative threshold, total 0, percent
        {0, 0x08, 1, -5, 1000000000, 1000000000, 1}, // negative threshold, full by percent
        {0, 0x08, 1, 100, 1000000000, 2000000000, 0},  // quota: 200 % enters unchanged
        {0, 0x08, 1, 200, 1000000000, 2000000000, 1},
        {0, 0x08, 3, -1, 1000000000, 0, 0},          // no other unit ever counts
    };
    ExpectLowCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(IsDriveLow, PercentageOfHugeDrivesDoesNotWrap) {
    const ULONGLONG top = ULLONG_MAX;
    const LowCase cases[] = {
        // 2^62 * 100 wraps to 0 in 64 bits: the drive is half free.
        {0, 0x08, 1, 10, 1ull << 63, 1ull << 62, 0},
        {0, 0x08, 1, 50, 1ull << 63, 1ull << 62, 1},
        {0, 0x08, 1, 49, 1ull << 63, 1ull << 62, 0},
        {0, 0x08, 1, 99, top, top - 1, 1},           // 99.99 % truncates to 99
        {0, 0x08, 1, 98, top, top - 1, 0},
        {0, 0x08, 1, 100, top, top, 1},
        {0, 0x08, 1, 0, top, top / 200, 1},          // 0.5 %
        {0, 0x08, 1, 0, top, top / 100 + 1, 0},      // just over 1 %
        {0, 0x08, 0, 50, top, top, 0},               // megabytes of a huge drive
        {0, 0x08, 0, -1, top, top, 1},
    };
    ExpectLowCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ScaleDown, IsExactNearTwoToTheSixtyFourAndSaturatesInsteadOfWrapping) {
    struct Case {
        ULONGLONG value;
        unsigned factor;
        ULONGLONG divisor, result;
    } cases[] = {
        // Results computed with unbounded integers.
        {18446744073709551615u, 100, 18446744073709551615u, 100u},
        {18446744073709551615u, 230, 18446744073709551615u, 230u},
        {18446744073709551615u, 100, 18446744073709551614u, 100u},
        {18446744073709551614u, 230, 18446744073709551615u, 229u},
        {18446744073709551615u, 230, 9223372036854775808u, 459u},
        {9223372036854775808u, 100, 9223372036854775809u, 99u},
        {12345678901234567890u, 100, 18000000000000000000u, 68u},
        {12345678901234567890u, 230, 18446744073709551557u, 153u},
        {4611686018427400249u, 230, 4611686018428387903u, 229u},
        {184467440737095516u, 100, 200000000000000000u, 92u},
        {184467440737095517u, 100, 184467440737095517u, 100u},
        {80000000000000000u, 230, 80000000000000001u, 229u},
        {18446744073709551615u, 100, 1000u, 1844674407370955161u},
        {0, 230, 1, 0},
        {5, 0, 3, 0},
        {1234 * 1048576ull, 230, 4000 * 1048576ull, 70},
        {1234 * 1048576ull, 100, 4000 * 1048576ull, 30},
        // The product does not fit the result either: the largest value.
        {18446744073709551615u, 230, 1, ULLONG_MAX},
        {18446744073709551615u, 100, 99, ULLONG_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " * " << c.factor << " / " << c.divisor);
        EXPECT_EQ(ScaleDown(c.value, c.factor, c.divisor), c.result);
    }
}

TEST(ScaleDown, AgreesWithPlainArithmeticWhereverTheProductFits) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        unsigned factor = (i & 1) ? 230 : 100;
        ULONGLONG value = random() >> (random() % 64);
        if (value > ULLONG_MAX / factor)
            value /= factor;
        ULONGLONG divisor = (random() >> (random() % 64)) | 1;
        ASSERT_EQ(ScaleDown(value, factor, divisor), value * factor / divisor)
            << value << " * " << factor << " / " << divisor;
    }
}

}  // namespace
