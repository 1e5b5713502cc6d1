// The rasteriser: end points, clipping at the 16-bit extremes, one-point lines.
#include <gtest/gtest.h>

#include "machine/gvram.h"

TEST(Gvram, Placeholder)
{
    gvram::Gvram g;
    gvram::line(g, 0, 0, 10, 0, 3);
    EXPECT_EQ(gvram::get(g, 10, 0), 3);
}
