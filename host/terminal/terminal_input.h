// Text typed in a terminal, in the locale's character set, turned into the machine's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace unicode {
class Converter;
} // namespace unicode

namespace host {

// How a terminal's bytes are read: UTF-8 (also for a plain ASCII locale, of which it is a
// superset), Shift-JIS as it is, or another character set through iconv.
enum class Charset { utf8, sjis, other };

// The kind of character set a locale's codeset name (nl_langinfo(CODESET)) stands for.
Charset charset_of(const std::string& codeset);

// The locale's codeset from the environment (LC_ALL, LC_CTYPE, LANG), without changing the
// program's own locale.
std::string locale_codeset();

// The Shift-JIS code of a Unicode character: one byte (< 0x100) or lead << 8 | trail; 0 when
// Shift-JIS has no such character.
std::uint16_t shift_jis_of(char32_t u);

// Decodes typed bytes into Shift-JIS. Control characters and ASCII pass as they are; another
// character becomes its one or two Shift-JIS bytes, or nothing when Shift-JIS lacks it; bad
// bytes are dropped. A character may arrive split over several reads: its first bytes wait
// for the rest.
class TypedText {
public:
    explicit TypedText(const std::string& codeset);
    ~TypedText();
    TypedText(const TypedText&) = delete;
    TypedText& operator=(const TypedText&) = delete;

    // Appends the machine's bytes for `n` typed bytes to `out`.
    void feed(const std::uint8_t* in, std::size_t n, std::string& out);

    // The input ended: a character cut short is dropped.
    void end();

    // Bytes of a character begun and not finished.
    std::size_t waiting() const
    {
        return held_;
    }

private:
    void put(char32_t u, std::string& out);
    void feed_utf8(std::uint8_t b, std::string& out);
    void feed_other(std::uint8_t b, std::string& out);

    Charset charset_;
    std::unique_ptr<unicode::Converter> to_utf32_; // for another character set
    std::uint8_t held_bytes_[8] = {};
    std::size_t held_ = 0;
    std::size_t need_ = 0; // UTF-8: the length of the character begun
};

} // namespace host
