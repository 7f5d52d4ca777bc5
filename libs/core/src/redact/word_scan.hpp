// The masking's walks over the words of a text, the runs of letters, digits, '_' and '-' a key's name is made of: the
// one place both the pre-scan of the lines and the masking of a line that may hold a key find their next word.
#pragma once

#include "tokens.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::core::redact::word_scan {

namespace detail {

// The pre-scan reads the whole text, most lines to their end: each byte's class is found by a few compares of a
// block of bytes at once, and the words of a chunk of blocks are judged from masks of its bits.
inline constexpr std::size_t block_size = 16;
inline constexpr std::size_t chunk_size = 64; // A mask's bits.
using Lanes = unsigned char __attribute__((vector_size(block_size)));
using Compared = signed char __attribute__((vector_size(block_size))); // A compare's lanes: all ones or none.

// Bit i set for lane i of a compare set. The machine's own mask instruction where there is one (every x86-64): a
// multiply gathering 8 lanes at a time makes the masking of a log a seventh dearer.
[[nodiscard]] inline std::uint64_t lane_bits(Compared lanes)
{
#if defined(__SSE2__)
    // Its upper bits are 0 already: a cast to 16 bits would cost a move for each block.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(lanes)));
#else
    auto const ones = lanes & 1;
    std::uint64_t halves[block_size / 8];
    std::memcpy(halves, &ones, block_size);
    std::uint64_t bits = 0;
    for (std::size_t index = 0; index < block_size / 8; ++index)
        bits |= halves[index] * 0x0102040810204080 >> 56 << index * 8;
    return bits;
#endif
}

// The lanes of `lanes` that hold one of the `count` bytes from `first` on: the range moved to the bottom of the signed
// bytes, one compare tells it.
[[nodiscard]] inline Compared in_range(Lanes lanes, unsigned char first, signed char count)
{
    return std::bit_cast<Compared>(static_cast<Lanes>(lanes + static_cast<unsigned char>(0x80 - first)))
        < static_cast<signed char>(-0x80 + count);
}

// The lanes of `block`, `lower` with its letters lowered, that hold a word byte.
[[nodiscard]] inline Compared word_lanes(Lanes block, Lanes lower)
{
    return in_range(lower, 'a', 26) | in_range(block, '0', 10) | (block == '_') | (block == '-');
}

// A chunk's word bytes and its marks, its stop bytes and line feeds, the first byte the lowest bit, and whether it
// may hold the letter in either case. The text's end stands as a line feed: it ends the last line. One mask for both
// marks: each block compares and gathers them once, and the few a chunk holds tell themselves apart by their byte.
struct Chunk {
    std::uint64_t words = 0;
    std::uint64_t marks = 0;
    bool may_hold_letter = false;
};

// The bits of the block at `offset` in its chunk, its first `shift` bytes left out: its word bytes, and its marks,
// line feeds among them when lines are split; and its lanes that hold the letter, added to `letters`.
template <char stop, char letter, bool split>
inline void read_block(char const* bytes, unsigned shift, std::size_t offset, Chunk& chunk, Compared& letters)
{
    Lanes block;
    std::memcpy(&block, bytes, block_size);
    Lanes const lower = block | 0x20;
    letters |= lower == static_cast<unsigned char>(letter);
    chunk.words |= lane_bits(word_lanes(block, lower)) >> shift << offset;
    auto marks = block == static_cast<unsigned char>(stop);
    if constexpr (split)
        marks |= block == '\n';
    chunk.marks |= lane_bits(marks) >> shift << offset;
}

// The chunk of `text` from `at` on; nothing past the text's end is read, and its bytes there are none of either.
template <char stop, char letter, bool split>
[[nodiscard]] inline Chunk read_chunk(std::string_view text, std::size_t at)
{
    Chunk chunk;
    Compared letters {};
    auto const left = text.size() - at;
    auto const* const bytes = text.data() + at;
    if (left >= chunk_size) {
        // Unrolled: the shifts become constants, and the loop's count, test and store of the bits each time go.
#pragma GCC unroll 4
        for (std::size_t block = 0; block < chunk_size; block += block_size)
            read_block<stop, letter, split>(bytes + block, 0, block, chunk, letters);
    } else {
        std::size_t block = 0;
        for (; block + block_size <= left; block += block_size)
            read_block<stop, letter, split>(bytes + block, 0, block, chunk, letters);
        if (block < left && text.size() >= block_size) {
            // The text's last block, read back from its end; the bits of the bytes read before are dropped.
            auto const shift = static_cast<unsigned>(block_size - (left - block));
            read_block<stop, letter, split>(bytes + left - block_size, shift, block, chunk, letters);
        } else if (block < left) {
            char padded[block_size] {};
            std::memcpy(padded, bytes, left);
            read_block<stop, letter, split>(padded, 0, 0, chunk, letters);
        }
        chunk.marks |= std::uint64_t { 1 } << left;
    }
    chunk.may_hold_letter = lane_bits(letters) != 0;
    return chunk;
}

// Bit i: byte i - count of `bits`, those of the chunk `before` coming in.
template <std::size_t count>
[[nodiscard]] constexpr std::uint64_t moved_on(std::uint64_t bits, std::uint64_t before)
{
    return bits << count | before >> (chunk_size - count);
}

// Bit i: bytes i - 2 to i are word bytes.
[[nodiscard]] constexpr std::uint64_t runs_of_three(std::uint64_t words, std::uint64_t before)
{
    return words & moved_on<1>(words, before) & moved_on<2>(words, before);
}

} // namespace detail

// How many bytes blank_bits reads at once: the look back from a key over the runs before it, most of them short.
inline constexpr std::size_t blank_window = 2 * detail::block_size;

// Bit i: byte `at` + i of `text` is an ASCII blank, for the blank_window bytes from `at` on, all of them the text's.
[[nodiscard]] inline std::uint32_t blank_bits(std::string_view text, std::size_t at)
{
    std::uint32_t bits = 0;
    for (std::size_t block = 0; block < blank_window; block += detail::block_size) {
        detail::Lanes lanes;
        std::memcpy(&lanes, text.data() + at + block, detail::block_size);
        auto const blanks = detail::in_range(lanes, '\t', '\r' - '\t' + 1) | (lanes == ' ');
        bits |= static_cast<std::uint32_t>(detail::lane_bits(blanks) << block);
    }
    return bits;
}

// The first word of `text` from `from` on that `wanted(begin, end)` takes, as its begin and end; the text's end for
// both when it takes none. A word `from` cuts is read from `from` on. A block of bytes at a time while one is left:
// the masking of a line asks for its next word a few words on, and a block's words cost a few instructions each.
// Inlined: a call for each word asked for costs more than the block spares.
template <class Wanted>
[[nodiscard, gnu::always_inline]] inline std::pair<std::size_t, std::size_t>
find_word(std::string_view text, std::size_t from, Wanted&& wanted)
{
    using detail::block_size;
    using token_bytes::is_word_byte;
    auto const size = text.size();
    auto at = from;
    while (at + block_size <= size) {
        detail::Lanes block;
        std::memcpy(&block, text.data() + at, block_size);
        auto words = static_cast<std::uint32_t>(detail::lane_bits(detail::word_lanes(block, block | 0x20)));
        auto next = at + block_size; // Its last byte is no word's, or the word there is read on past it.
        while (words != 0) {
            auto const first = static_cast<unsigned>(std::countr_zero(words));
            auto const last = first + static_cast<unsigned>(std::countr_zero(~words >> first));
            auto end = at + last;
            while (last == block_size && end < size && is_word_byte(text[end]))
                ++end;
            if (wanted(at + first, end))
                return { at + first, end };
            next = std::max(next, end);
            words &= ~0U << last;
        }
        at = next;
    }
    while (at < size) {
        if (!is_word_byte(text[at])) {
            ++at;
            continue;
        }
        auto const begin = at;
        do
            ++at;
        while (at < size && is_word_byte(text[at]));
        if (wanted(begin, at))
            return { begin, at };
    }
    return { size, size };
}

// The length of a long word to the pre-scan, which judges words of 3 bytes or more.
inline constexpr std::size_t long_word = 9;

// A line the pre-scan stops at.
struct ScannedLine {
    std::size_t begin;
    std::size_t end;     // Its line feed, or the text's end.
    std::size_t found;   // Its first word `wanted` takes, else its first stop byte, else its end.
    std::size_t read_to; // Past that word, or that stop byte; its end for neither.
};

// The first line of `text` from `from` on (where one begins) that holds a word of 3 bytes or more, before its first
// `stop` byte, that `kept(end)` keeps, or that is long, and that `wanted(begin, end, may_hold_letter)` takes; or a stop
// byte; or that `rewritten(begin, end)` tells is written otherwise than it is read. None when every line from `from`
// on is copied as it is. The bytes after a line feed begin a line when `split`; else the text is one line.
// `kept` judges a word by its last bytes alone: most words are turned away in a loop that calls nothing, their
// begins not looked for. `may_hold_letter` is false for a word without `letter` (lower case) in either case: the
// blocks read tell it, for a dear test of a long word.
template <char stop, char letter, bool split, class Kept, class Wanted, class Rewritten>
[[nodiscard]] std::optional<ScannedLine> find_line(std::string_view text, std::size_t from, Kept&& kept,
                                                   Wanted&& wanted, Rewritten&& rewritten)
{
    using detail::chunk_size;
    static_assert(long_word == 9, "the runs of three bytes below");
    auto const size = text.size();
    auto line_begin = from;
    // The rest of a line that may hold a secret is the masking's to read: only its end is looked for.
    auto const line_found = [&](std::size_t found, std::size_t read_to) {
        auto const end = split ? std::min(text.find('\n', read_to), size) : size;
        return ScannedLine { line_begin, end, found, read_to };
    };
    std::uint64_t words_before = 0; // The word bytes of the chunk before: a word may go on across chunks.
    std::uint64_t runs_before = 0;  // Its runs of three bytes: a word of the next chunk reads only their last bits.
    std::size_t earlier_begin = 0;  // Where the last word begun before the chunk begins.
    std::size_t letter_before = 0;  // The end of the last chunk that may hold the letter.
    for (auto at = from; line_begin < size; at += chunk_size) {
        auto const chunk = detail::read_chunk<stop, letter, split>(text, at);
        if (chunk.may_hold_letter)
            letter_before = at + chunk_size;
        auto const words = chunk.words;
        auto const marks = chunk.marks;
        // Bit i: byte i is the first after a word of 3 bytes or more, or of 9.
        auto const runs = detail::runs_of_three(words, words_before);
        auto const ends = ~words & detail::moved_on<1>(runs, runs_before);
        auto const long_ends = ends & detail::moved_on<4>(runs, runs_before) & detail::moved_on<7>(runs, runs_before);
        auto candidates = long_ends;
        for (auto rest = ends & ~long_ends; rest != 0; rest &= rest - 1) {
            auto const bit = static_cast<unsigned>(std::countr_zero(rest));
            if (kept(at + bit))
                candidates |= std::uint64_t { 1 } << bit;
        }
        auto const begins = words & ~detail::moved_on<1>(words, words_before);
        // In the order of the text; a word ends before the stop byte or the line feed at its end.
        for (auto events = candidates | marks; events != 0; events &= events - 1) {
            auto const bit = static_cast<unsigned>(std::countr_zero(events));
            auto const event_at = at + bit;
            if ((candidates >> bit & 1) != 0) {
                auto const begun = begins & ((std::uint64_t { 1 } << bit) - 1);
                auto const begin
                    = begun != 0 ? at + static_cast<std::size_t>(63 - std::countl_zero(begun)) : earlier_begin;
                if (wanted(begin, event_at, begin < letter_before))
                    return line_found(begin, event_at);
            }
            if ((marks >> bit & 1) == 0)
                continue;
            // A stop byte, else a line feed or the text's end.
            if (event_at < size && text[event_at] == stop)
                return line_found(event_at, event_at);
            if (rewritten(line_begin, event_at))
                return ScannedLine { line_begin, event_at, event_at, event_at };
            line_begin = event_at + 1;
        }
        if (begins != 0)
            earlier_begin = at + static_cast<std::size_t>(63 - std::countl_zero(begins));
        words_before = words;
        runs_before = runs;
    }
    return std::nullopt;
}

} // namespace orvane::core::redact::word_scan
