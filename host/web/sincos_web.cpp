// The program's sine and cosine in the browser build, in one computation: it takes the cosine
// and then the sine of the same angle (or the other way round), and the native compiler fuses
// each such pair into one sincos; WebAssembly's compiler does not, and the angle's reduction
// is then done twice. The linker sends the program's sin and cos here (--wrap): the first of a
// pair computes both with the C library's sincos, which gives the same bits as its sin and cos
// (the same reduction and kernels), and the second takes the one it kept. Nothing is kept
// beyond the pair: any other angle is computed afresh.
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
void sincos(double x, double* s, double* c);
}

namespace {

// The angle of the last pair's first half, and the half still to be taken.
enum class Kept : std::uint8_t { none, sine, cosine };
Kept kept = Kept::none;
double kept_angle = 0;
double kept_value = 0;

bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The sine or the cosine asked for, from one sincos; the other is kept for the call that
// comes next with the same angle (the program asks for both of every angle, one after the
// other).
double fused(double x, Kept asked)
{
    if (kept == asked && same(x, kept_angle)) {
        kept = Kept::none;
        return kept_value;
    }
    double s = 0;
    double c = 0;
    sincos(x, &s, &c);
    const bool sine = asked == Kept::sine;
    kept = sine ? Kept::cosine : Kept::sine;
    kept_angle = x;
    kept_value = sine ? c : s;
    return sine ? s : c;
}

} // namespace

extern "C" double __wrap_cos(double x)
{
    return fused(x, Kept::cosine);
}

extern "C" double __wrap_sin(double x)
{
    return fused(x, Kept::sine);
}
