#include "font.hpp"

// DejaVu Sans, built into the program so text never depends on the fonts a machine has.
asm(".section .rodata\n"
    ".balign 16\n"
    ".global orvane_gamekit_font_begin\n"
    "orvane_gamekit_font_begin:\n"
    ".incbin \"" ORVANE_GAMEKIT_FONT_FILE "\"\n"
    ".global orvane_gamekit_font_end\n"
    "orvane_gamekit_font_end:\n"
    ".previous\n");

extern "C" unsigned char const orvane_gamekit_font_begin[];
extern "C" unsigned char const orvane_gamekit_font_end[];

namespace orvane::gamekit {

std::span<unsigned char const> embedded_font()
{
    return { orvane_gamekit_font_begin, static_cast<std::size_t>(orvane_gamekit_font_end - orvane_gamekit_font_begin) };
}

} // namespace orvane::gamekit
