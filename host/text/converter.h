// A character-set converter of the C library's (iconv), the one wrapper of it: the terminal's
// text typed in a locale's character set, and the build's generator and tests that hold the
// character tables against the C library's converters.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace unicode {

class Converter {
public:
    // From the character set `from` to `to`, as iconv names them; `ok` says whether the C
    // library has such a converter.
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok()) {
            ::iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const
    {
        return cd_ != none();
    }

    // Where a conversion stopped: at the end of the input, at a character begun and not yet
    // ended, or at a byte the converter refuses.
    enum class Stop { end, incomplete, refused };

    // Converts what it can of the `n` bytes at `in`, appending the result to `out`; `used` gets
    // how many bytes were taken. The converter's state carries over to the next call.
    Stop convert(const char* in, std::size_t n, std::size_t& used, std::string& out)
    {
        char* ip = const_cast<char*>(in); // iconv takes it as not const; it only reads it
        std::size_t il = n;
        for (;;) {
            char buf[64];
            char* op = buf;
            std::size_t ol = sizeof buf;
            const std::size_t r = ::iconv(cd_, &ip, &il, &op, &ol);
            out.append(buf, sizeof buf - ol);
            used = n - il;
            if (r != static_cast<std::size_t>(-1)) {
                return Stop::end;
            }
            if (errno != E2BIG) {
                return errno == EINVAL ? Stop::incomplete : Stop::refused;
            }
        }
    }

    // Back to the initial state: what was begun is forgotten.
    void reset()
    {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }

    // The whole of `in` converted from the initial state into `out`; false when a byte of it
    // is refused or it ends within a character.
    bool whole(const std::string& in, std::string& out)
    {
        reset();
        out.clear();
        std::size_t used = 0;
        return convert(in.data(), in.size(), used, out) == Stop::end;
    }

private:
    static iconv_t none()
    {
        return reinterpret_cast<iconv_t>(-1);
    }

    iconv_t cd_;
};

} // namespace unicode
