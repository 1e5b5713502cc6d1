// The tree as the program draws it, read from the call trace of real headless sessions and
// checked against literal lists and against a model of the geometry written here in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using testing_support::run_program;

struct Line {
    int x1, y1, x2, y2;
    int colour;
    int generation; // 0 for the trunk; only known to the model
    bool operator==(const Line& o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && colour == o.colour;
    }
};

std::ostream& operator<<(std::ostream& os, const Line& l)
{
    return os << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ") colour "
              << l.colour;
}

// The lines of one session's drawing, each with the colour set before it.
std::vector<Line> drawn_lines(int order)
{
    const auto r = run_program({std::to_string(order) + "\nn", {}, false});
    EXPECT_EQ(r.status, 1);
    std::vector<Line> lines;
    int colour = -1;
    for (const std::string& t : r.trace) {
        std::istringstream s(t);
        std::string word;
        s >> word;
        if (word == "setcolor") {
            s >> colour;
        } else if (word == "line") {
            Line l{};
            s >> l.x1 >> l.y1 >> l.x2 >> l.y2;
            l.colour = colour;
            lines.push_back(l);
        }
    }
    return lines;
}

// The tree's geometry in long double: every end point must come out the same as in double.
void model(long double x, long double y, long double side, long double heading, int order,
           int generation, std::vector<Line>& out)
{
    if (order == 0) {
        return;
    }
    const long double rd = 3.141592L / 180.0L; // the program's six-decimal pi
    for (int i = 0; i < 4; ++i) {
        heading = std::fmod(heading + 90.0L, 360.0L);
        const long double dx = side * std::cos(rd * heading);
        const long double dy = side * std::sin(rd * heading);
        out.push_back({static_cast<int>(x + 0.1L), static_cast<int>(y + 0.1L),
                       static_cast<int>(x + dx + 0.1L), static_cast<int>(y - dy + 0.1L), order,
                       generation});
        x += dx;
        y -= dy;
    }
    const long double diagonal = std::sqrt(2.0L) * side;
    const long double child = side / std::sqrt(2.0L);
    model(x + std::cos(rd * (heading + 45)) * diagonal,
          y - std::sin(rd * (heading + 45)) * diagonal, child, heading + 45, order - 1,
          generation + 1, out);
    model(x + std::cos(rd * (heading - 45)) * child, y - std::sin(rd * (heading - 45)) * child,
          child, heading - 45, order - 1, generation + 1, out);
}

std::vector<Line> modelled_lines(int order)
{
    std::vector<Line> lines;
    model(367, 300, 95, 90, order, 0, lines);
    return lines;
}

TEST(Renderer, OrdersOneAndTwoDrawExactlyTheseLines)
{
    const std::vector<Line> trunk1 = {{367, 300, 272, 300, 1, 0},
                                      {272, 300, 272, 395, 1, 0},
                                      {272, 395, 367, 395, 1, 0},
                                      {367, 395, 367, 300, 1, 0}};
    EXPECT_EQ(drawn_lines(1), trunk1);

    const std::vector<Line> order2 = {
        {367, 300, 272, 300, 2, 0}, {272, 300, 272, 395, 2, 0}, {272, 395, 367, 395, 2, 0},
        {367, 395, 367, 300, 2, 0}, {272, 205, 224, 252, 1, 1}, {224, 252, 272, 300, 1, 1},
        {272, 300, 319, 252, 1, 1}, {319, 252, 272, 205, 1, 1}, {414, 252, 367, 205, 1, 1},
        {367, 205, 319, 252, 1, 1}, {319, 252, 367, 300, 1, 1}, {367, 300, 414, 252, 1, 1}};
    EXPECT_EQ(drawn_lines(2), order2);
}

TEST(Renderer, OrderThreeVisitsSquaresDepthFirstLeftBeforeRight)
{
    const std::vector<Line> lines = drawn_lines(3);
    ASSERT_EQ(lines.size(), 28u);
    // Each square's first side runs at its heading + 90, so the heading it was passed (taken
    // modulo 360) shows in the direction of its first line.
    const int expected_heading[] = {90, 135, 180, 90, 45, 90, 0};
    const int expected_colour[] = {3, 2, 1, 1, 2, 1, 1};
    for (int sq = 0; sq < 7; ++sq) {
        const Line& first = lines[static_cast<std::size_t>(sq) * 4];
        const double deg = std::atan2(-(first.y2 - first.y1), first.x2 - first.x1) * 180 / M_PI;
        const int side_heading = (static_cast<int>(std::lround(deg / 45)) * 45 + 360) % 360;
        EXPECT_EQ((side_heading + 270) % 360, expected_heading[sq]) << "square " << sq;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lines[static_cast<std::size_t>(sq) * 4 + i].colour, expected_colour[sq]);
        }
    }
}

TEST(Renderer, OrderFifteenMatchesTheModelLineForLine)
{
    const std::vector<Line> lines = drawn_lines(15);
    const std::vector<Line> expected = modelled_lines(15);
    ASSERT_EQ(lines.size(), 131068u);
    ASSERT_EQ(expected.size(), lines.size());
    int min_x = 9999, max_x = -9999, min_y = 9999, max_y = -9999;
    bool coincident[15] = {};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], expected[i]) << "line " << i;
        const Line& l = lines[i];
        min_x = std::min({min_x, l.x1, l.x2});
        max_x = std::max({max_x, l.x1, l.x2});
        min_y = std::min({min_y, l.y1, l.y2});
        max_y = std::max({max_y, l.y1, l.y2});
        if (l.x1 == l.x2 && l.y1 == l.y2) {
            coincident[expected[i].generation] = true;
        }
    }
    EXPECT_EQ(min_x, 36);
    EXPECT_EQ(max_x, 602);
    EXPECT_EQ(min_y, 17);
    EXPECT_EQ(max_y, 395);
    for (int g = 0; g < 15; ++g) {
        EXPECT_EQ(coincident[g], g >= 13) << "generation " << g;
    }
}

} // namespace
