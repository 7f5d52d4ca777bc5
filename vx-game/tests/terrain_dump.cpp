// Writes generated chunks as raw bytes; the cross-compiler check builds it a second time with clang.
#include <orvane/tarrow/terrain.hpp>

#include <cstdio>
#include <tuple>

// The output has no separators: for each seed and each position come the chunk's bytes, then 64
// noise samples. Two builds can be compared byte by byte only while this order stays fixed.
int main()
{
    using namespace orvane::tarrow;
    for (std::uint32_t const seed : { 0U, 1U, 12345U, 4294967295U }) {
        for (auto const& [cx, cz] : { std::tuple { 0, 0 }, std::tuple { -1, -1 }, std::tuple { 5, -3 }, std::tuple { -100, 42 },
                                     std::tuple { 40000, -40000 } }) {
            auto const chunk = generate_chunk(cx, cz, seed);
            if (std::fwrite(chunk->data(), 1, chunk->size(), stdout) != chunk->size())
                return 1;
            // Noise is written as raw float bits, so a difference in the last bit shows even where
            // the blocks come out equal.
            for (int i = 0; i < 64; ++i) {
                float const noise = value_noise(static_cast<float>(cx) * 1.37F + static_cast<float>(i) * 0.11F,
                                                static_cast<float>(cz) * 0.93F - static_cast<float>(i) * 0.07F, seed);
                if (std::fwrite(&noise, sizeof noise, 1, stdout) != 1)
                    return 1;
            }
        }
    }
    return 0;
}
