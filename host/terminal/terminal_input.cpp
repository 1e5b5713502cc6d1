// Decoding of typed terminal text: UTF-8 by hand, other character sets through iconv, and
// Unicode to Shift-JIS by the build's table.
#include "host/terminal/terminal_input.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "host/text/converter.h"
#include "host/text/unicode.h"

namespace host {

namespace {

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
        to_utf32_ = std::make_unique<unicode::Converter>("UTF-32LE", codeset.c_str());
        if (!to_utf32_->ok()) {
            to_utf32_.reset();
            charset_ = Charset::utf8; // a character set iconv does not know
        }
    }
}

TypedText::~TypedText() = default;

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
            // Overlong forms, surrogates and values past U+10FFFF are not characters.
            char32_t u = 0;
            if (unicode::get_utf8(held_bytes_, held_, u) == held_) {
                put(u, out);
            }
            held_ = 0;
            return;
        }
        held_ = 0; // cut short by another character: dropped, and the byte taken anew
    }
    need_ = unicode::utf8_length(b);
    if (need_ == 1) {
        out += static_cast<char>(b);
    } else if (need_ > 1) {
        held_bytes_[0] = b;
        held_ = 1;
    }
    // Otherwise a byte that starts no character: dropped.
}

void TypedText::feed_other(std::uint8_t b, std::string& out)
{
    if (b < 0x20 || b == 0x7F) {
        held_ = 0; // control keys come through at once, whatever was begun
        to_utf32_->reset();
        out += static_cast<char>(b);
        return;
    }
    held_bytes_[held_++] = b;
    for (;;) {
        std::size_t used = 0;
        std::string utf32;
        const auto stop =
            to_utf32_->convert(reinterpret_cast<const char*>(held_bytes_), held_, used, utf32);
        for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
            const auto* q = reinterpret_cast<const unsigned char*>(utf32.data() + i);
            put(static_cast<char32_t>(q[0] | q[1] << 8 | q[2] << 16 | q[3] << 24), out);
        }
        held_ -= used;
        std::memmove(held_bytes_, held_bytes_ + used, held_);
        if (stop != unicode::Converter::Stop::refused) {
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
    if (to_utf32_ != nullptr) {
        to_utf32_->reset();
    }
}

} // namespace host
