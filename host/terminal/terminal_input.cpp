// Decoding of typed terminal text: UTF-8 by hand, other character sets through iconv, and
// Unicode to Shift-JIS by the build's table.
#include "host/terminal/terminal_input.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "host/text/unicode.h"

namespace host {

namespace {

const iconv_t no_iconv = reinterpret_cast<iconv_t>(-1);

std::string upper_without_dashes(const std::string& s)
{
    std::string r;
    for (const char c : s) {
        if (c != '-' && c != '_') {
            r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return r;
}

} // namespace

Charset charset_of(const std::string& codeset)
{
    const std::string c = upper_without_dashes(codeset);
    if (c.empty() || c == "UTF8" || c == "ANSIX3.41968" || c == "ASCII" || c == "USASCII") {
        return Charset::utf8;
    }
    if (c == "SHIFTJIS" || c == "SJIS" || c == "CP932" || c == "WINDOWS31J" || c == "MSKANJI") {
        return Charset::sjis;
    }
    return Charset::other;
}

std::string locale_codeset()
{
    const locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        return "UTF-8"; // a locale not installed: the usual terminal's
    }
    std::string codeset = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    return codeset;
}

std::uint16_t shift_jis_of(char32_t u)
{
    if (u < 0x80) {
        return static_cast<std::uint16_t>(u);
    }
    return unicode::sjis_of_unicode(u); // the build's table: no converter loaded for it
}

TypedText::TypedText(const std::string& codeset) : charset_(charset_of(codeset))
{
    if (charset_ == Charset::other) {
        const iconv_t cd = ::iconv_open("UTF-32LE", codeset.c_str());
        if (cd == no_iconv) {
            charset_ = Charset::utf8; // a character set iconv does not know
        } else {
            iconv_ = cd;
        }
    }
}

TypedText::~TypedText()
{
    if (iconv_ != nullptr) {
        ::iconv_close(static_cast<iconv_t>(iconv_));
    }
}

void TypedText::put(char32_t u, std::string& out)
{
    const std::uint16_t code = u < 0x80 ? static_cast<std::uint16_t>(u) : shift_jis_of(u);
    if (code == 0 && u != 0) {
        return; // Shift-JIS lacks it
    }
    if (code > 0xFF) {
        out += static_cast<char>(code >> 8);
    }
    out += static_cast<char>(code & 0xFF);
}

void TypedText::feed(const std::uint8_t* in, std::size_t n, std::string& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        switch (charset_) {
        case Charset::sjis:
            out += static_cast<char>(in[i]);
            break;
        case Charset::utf8:
            feed_utf8(in[i], out);
            break;
        case Charset::other:
            feed_other(in[i], out);
            break;
        }
    }
}

void TypedText::feed_utf8(std::uint8_t b, std::string& out)
{
    if (held_ > 0) {
        if ((b & 0xC0) == 0x80) {
            held_bytes_[held_++] = b;
            if (held_ < need_) {
                return;
            }
            char32_t u = held_bytes_[0] & (0x7F >> need_);
            for (std::size_t i = 1; i < need_; ++i) {
                u = (u << 6) | (held_bytes_[i] & 0x3F);
            }
            held_ = 0;
            // Overlong forms, surrogates and values past U+10FFFF are not characters.
            static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (u >= least[need_] && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF)) {
                put(u, out);
            }
            return;
        }
        held_ = 0; // cut short by another character: dropped, and the byte taken anew
    }
    if (b < 0x80) {
        out += static_cast<char>(b);
    } else if (b >= 0xC2 && b <= 0xF4) {
        need_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        held_bytes_[0] = b;
        held_ = 1;
    }
    // Otherwise a byte that starts no character: dropped.
}

void TypedText::feed_other(std::uint8_t b, std::string& out)
{
    if (b < 0x20 || b == 0x7F) {
        held_ = 0; // control keys come through at once, whatever was begun
        ::iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, nullptr, nullptr);
        out += static_cast<char>(b);
        return;
    }
    held_bytes_[held_++] = b;
    for (;;) {
        char* ip = reinterpret_cast<char*>(held_bytes_);
        std::size_t il = held_;
        char buf[64];
        char* op = buf;
        std::size_t ol = sizeof buf;
        const std::size_t r = ::iconv(static_cast<iconv_t>(iconv_), &ip, &il, &op, &ol);
        const std::size_t used = held_ - il;
        for (char* p = buf; p + 4 <= op; p += 4) {
            const auto* q = reinterpret_cast<const unsigned char*>(p);
            put(static_cast<char32_t>(q[0] | q[1] << 8 | q[2] << 16 | q[3] << 24), out);
        }
        std::memmove(held_bytes_, held_bytes_ + used, il);
        held_ = il;
        if (r != static_cast<std::size_t>(-1) || errno == EINVAL) {
            // Done, or a character begun: it waits for its next byte (within bounds).
            if (held_ >= sizeof held_bytes_) {
                held_ = 0;
            }
            return;
        }
        if (held_ == 0) {
            return;
        }
        // A bad byte: dropped, and the rest tried again.
        std::memmove(held_bytes_, held_bytes_ + 1, --held_);
        if (held_ == 0) {
            return;
        }
    }
}

void TypedText::end()
{
    held_ = 0;
    if (iconv_ != nullptr) {
        ::iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, nullptr, nullptr);
    }
}

} // namespace host
