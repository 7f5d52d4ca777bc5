// Masks one input of redact_inputs.cpp once with redact_secrets, for callgrind to count the instructions of that one
// call (redact_callgrind.sh): `redact_once NAME`, or `redact_once --list` for the names.
#include "redact_inputs.hpp"

#include <orvane/core/redact.hpp>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// callgrind collects only inside this function (--toggle-collect), so building the input is left out.
[[gnu::noinline]] std::size_t measured_masking(std::string const& text)
{
    return orvane::core::redact_secrets(text).size();
}

} // namespace

int main(int argc, char** argv)
{
    std::string_view const wanted = argc == 2 ? argv[1] : "";
    auto const inputs = orvane::bench::redact_inputs();
    for (auto const& input : inputs) {
        if (wanted == "--list") {
            std::printf("%s\n", input.name.c_str());
        } else if (input.name == wanted) {
            auto const text = input.make();
            auto const masked_bytes = measured_masking(text);
            std::printf("%zu bytes in, %zu bytes out\n", text.size(), masked_bytes);
            return 0;
        }
    }
    if (wanted == "--list")
        return 0;
    std::fprintf(stderr, "usage: redact_once NAME (redact_once --list names them)\n");
    return 2;
}
