// Build-time generator of the font ROM: renders Debian's bitmap fonts with FreeType into C++.
//
// Usage: fontgen HALF.pcf.gz WIDE.pcf.gz OUT.cpp
//   HALF: an 8 x 16 font in the JIS X 0201 encoding (codes 0x00 to 0xFF);
//   WIDE: a 16 x 16 font in the JIS X 0208 encoding (codes 0x2121 to 0x7E7E).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Font {
    FT_Face face = nullptr;
    int ascent = 0;
};

bool open_font(FT_Library lib, const char* path, Font& f)
{
    if (FT_New_Face(lib, path, 0, &f.face) != 0) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", path);
        return false;
    }
    if (f.face->num_fixed_sizes < 1 || FT_Select_Size(f.face, 0) != 0) {
        std::fprintf(stderr, "fontgen: %s is not a bitmap font\n", path);
        return false;
    }
    // The fonts' own encoding (JIS codes) is the charmap FreeType gives a PCF face.
    if (f.face->num_charmaps > 0) {
        FT_Set_Charmap(f.face, f.face->charmaps[0]);
    }
    f.ascent = static_cast<int>(f.face->size->metrics.ascender >> 6);
    return true;
}

// Renders one code into 16 rows, bit 15 leftmost; false when the font has no glyph for it.
bool render(const Font& f, unsigned long code, int cell_width, std::uint16_t rows[16])
{
    for (int r = 0; r < 16; ++r) {
        rows[r] = 0;
    }
    const FT_UInt index = FT_Get_Char_Index(f.face, code);
    if (index == 0 || FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME) != 0) {
        return false;
    }
    const FT_GlyphSlot g = f.face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r) {
        const int y = f.ascent - g->bitmap_top + static_cast<int>(r);
        if (y < 0 || y >= 16) {
            continue;
        }
        for (unsigned c = 0; c < bm.width; ++c) {
            const int x = g->bitmap_left + static_cast<int>(c);
            if (x < 0 || x >= cell_width) {
                continue;
            }
            const unsigned char byte = bm.buffer[static_cast<int>(r) * bm.pitch + (c / 8)];
            if (byte & (0x80u >> (c % 8))) {
                rows[y] = static_cast<std::uint16_t>(rows[y] | (0x8000u >> x));
            }
        }
    }
    return true;
}

void write_table(std::FILE* out, const char* decl, const std::vector<std::uint16_t>& rows)
{
    std::fprintf(out, "%s = {\n", decl);
    for (std::size_t i = 0; i < rows.size(); i += 16) {
        std::fprintf(out, "    {");
        for (std::size_t r = 0; r < 16; ++r) {
            std::fprintf(out, "0x%04X%s", rows[i + r], r < 15 ? "," : "");
        }
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\n");
}

void write_bits(std::FILE* out, const char* decl, const std::vector<bool>& present)
{
    std::fprintf(out, "%s = {\n   ", decl);
    for (std::size_t i = 0; i < present.size(); i += 8) {
        unsigned byte = 0;
        for (std::size_t b = 0; b < 8 && i + b < present.size(); ++b) {
            byte |= present[i + b] ? (1u << b) : 0u;
        }
        std::fprintf(out, " 0x%02X,%s", byte, (i / 8) % 12 == 11 ? "\n   " : "");
    }
    std::fprintf(out, "\n};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen HALF.pcf.gz WIDE.pcf.gz OUT.cpp\n");
        return 2;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        std::fprintf(stderr, "fontgen: FreeType did not start\n");
        return 1;
    }
    Font half;
    Font wide;
    if (!open_font(lib, argv[1], half) || !open_font(lib, argv[2], wide)) {
        return 1;
    }

    std::vector<std::uint16_t> half_rows(256 * 16);
    std::vector<bool> half_present(256);
    int half_count = 0;
    for (unsigned code = 0; code < 256; ++code) {
        // Control codes have no glyph on the machine's screens.
        const bool printable = (code >= 0x20 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF);
        if (printable && render(half, code, 8, &half_rows[code * 16])) {
            half_present[code] = true;
            ++half_count;
        }
    }

    std::vector<std::uint16_t> wide_rows(94 * 94 * 16);
    std::vector<bool> wide_present(94 * 94);
    int wide_count = 0;
    for (unsigned i = 0; i < 94 * 94; ++i) {
        const unsigned long code = ((0x21 + i / 94) << 8) | (0x21 + i % 94);
        if (render(wide, code, 16, &wide_rows[i * 16])) {
            wide_present[i] = true;
            ++wide_count;
        }
    }
    if (half_count < 150 || wide_count < 6000) {
        std::fprintf(stderr, "fontgen: too few glyphs (%d single-byte, %d two-byte)\n", half_count,
                     wide_count);
        return 1;
    }

    const std::string tmp = std::string(argv[3]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", tmp.c_str());
        return 1;
    }
    std::fprintf(out, "// Generated by tools/fontgen from %s and %s. Do not edit.\n", argv[1],
                 argv[2]);
    std::fprintf(out, "#include \"machine/font.h\"\n\nnamespace font::rom {\n\n");
    write_table(out, "const std::uint16_t half_rows[256][16]", half_rows);
    write_bits(out, "const std::uint8_t half_present[256 / 8]", half_present);
    write_table(out, "const std::uint16_t wide_rows[94 * 94][16]", wide_rows);
    write_bits(out, "const std::uint8_t wide_present[(94 * 94 + 7) / 8]", wide_present);
    std::fprintf(out, "} // namespace font::rom\n");
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("fontgen: %d single-byte and %d two-byte glyphs\n", half_count, wide_count);
    FT_Done_Face(half.face);
    FT_Done_Face(wide.face);
    FT_Done_FreeType(lib);
    return 0;
}
