// The tree's geometry on its own, for the benchmark's floor and geometry-only runs: the same
// recursion and arithmetic as the program's `edamaru`, with the drawing calls going to a sink.
#pragma once

#include <cmath>

namespace bench {

// The number of lines a tree of order `n` draws: four per square, 2^n - 1 squares.
constexpr long lines_of_order(int n)
{
    return 4 * ((1L << n) - 1);
}

// Calls `sink.colour(jisuu)` once per square and `sink.line(x1, y1, x2, y2)` for its four
// sides, in the program's order and with its end points. Any change here must keep the pixel
// check in the benchmark's set-up passing, which compares the result with the program's.
template <typename Sink>
void tree(Sink& sink, double x, double y, double nagasa, double kakudo, short jisuu)
{
    const double rd = 0.01745328888888889;
    const double r2_nagasa = std::sqrt(2.0) * nagasa;
    const double nagasa_r2 = nagasa / std::sqrt(2.0);
    if (jisuu == 0) {
        return;
    }
    sink.colour(jisuu);
    for (int i = 1; i <= 4; i++) {
        kakudo = std::fmod(kakudo + 90.0, 360.0);
        const double xr = nagasa * std::cos(rd * kakudo);
        const double yr = nagasa * std::sin(rd * kakudo);
        sink.line(static_cast<short>(x + 0.1), static_cast<short>(y + 0.1),
                  static_cast<short>(x + xr + 0.1), static_cast<short>(y - yr + 0.1));
        x = x + xr;
        y = y - yr;
    }
    tree(sink, x + std::cos(rd * (kakudo + 45.0)) * r2_nagasa,
         y - std::sin(rd * (kakudo + 45.0)) * r2_nagasa, nagasa_r2, kakudo + 45.0,
         static_cast<short>(jisuu - 1));
    tree(sink, x + std::cos(rd * (kakudo - 45.0)) * nagasa_r2,
         y - std::sin(rd * (kakudo - 45.0)) * nagasa_r2, nagasa_r2, kakudo - 45.0,
         static_cast<short>(jisuu - 1));
}

// The program's trunk: anchor, side and heading of the first call.
template <typename Sink>
void trunk(Sink& sink, short order)
{
    tree(sink, 367.0, 300.0, 95.0, 90.0, order);
}

} // namespace bench
