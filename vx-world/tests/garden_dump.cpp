// Writes the gardens of a spread of seeds to standard output as raw bytes: per garden its version, its seed
// (little endian), then each stack's height followed by its blocks. Two builds agree only if every byte does.
#include <orvane/vx_world/garden.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

int main()
{
    using namespace orvane::vx_world;
    std::string out;
    for (std::uint32_t const seed : { 0u, 1u, 6173u, 65535u, 0x7FFFFFFFu, 0x9E3779B9u, 0xFFFFFFFFu }) {
        auto const world = generate_garden(seed);
        out.push_back(static_cast<char>(world.version));
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((world.seed >> shift) & 0xFF));
        for (auto const& stack : world.columns) {
            out.push_back(static_cast<char>(stack.size()));
            for (auto const block : stack)
                out.push_back(static_cast<char>(block));
        }
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
