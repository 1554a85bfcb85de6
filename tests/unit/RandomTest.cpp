#include "HeadlessFixture.h"

#include "toolkit/Random.h"

#include <climits>

using namespace toolkit;

namespace {

struct SeededRun {
    std::uint32_t seed;
    std::vector<int> ranges;
    std::vector<int> values;
    std::uint32_t stateAfter;
};

// Worked out from the generator's definition, state = state * 134775813 + 1
// modulo 2^32 and value = state * range / 2^32: every platform and compiler
// gives exactly these.
const SeededRun KnownRuns[] = {
    { 0, { 100, 100, 100, 100, 100 }, { 0, 3, 86, 20, 27 }, 1172187917u },
    { 20261211, { 320, 320, 40, 14, INT_MAX }, { 182, 41, 34, 12, 1687252337 }, 3374504676u },
    { 0xFFFFFFFFu, { 1000, 1000, 1000 }, { 968, 201, 519 }, 2231304098u },
    // Seeds whose next state is the largest and the smallest: the ends of
    // the range, and no value outside it.
    { 0x4D60AE66u, { 47 }, { 46 }, 0xFFFFFFFFu },
    { 0x4D60AE66u, { INT_MAX }, { INT_MAX - 1 }, 0xFFFFFFFFu },
    { 0x26B05733u, { 47 }, { 0 }, 0u },
};

TEST(RandomTest, SeedGivesTheSameValuesEverywhere)
{
    for (const SeededRun& run : KnownRuns) {
        Randomize(run.seed);
        EXPECT_EQ(RandSeed(), run.seed);
        std::vector<int> values;
        for (int range : run.ranges)
            values.push_back(Random(range));
        EXPECT_EQ(values, run.values) << "seed " << run.seed;
        EXPECT_EQ(RandSeed(), run.stateAfter) << "seed " << run.seed;
    }
}

TEST(RandomTest, EmptyOrNegativeRangeGivesZero)
{
    Randomize(0x4D60AE66u);
    for (int range : { 1, 0, -1, INT_MIN })
        EXPECT_EQ(Random(range), 0) << range;
}

class RandomizeTest : public HeadlessFixture { };

TEST_F(RandomizeTest, SeedsFromTheTimeOfDay)
{
    Backend->TimeOfDayMs = 23 * 3600 * 1000 + 59 * 60 * 1000 + 59 * 1000 + 999;
    Randomize();
    EXPECT_EQ(RandSeed(), 86399999u);
}

}
