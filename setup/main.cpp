#include "engine/payload.hpp"
#include "entry/setup_entry.hpp"

#include <orvane/core/process.hpp>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    orvane::core::ignore_sigpipe();
    std::vector<std::string> const arguments(argv + 1, argv + argc);
    return orvane::setup::run_setup(arguments, orvane::setup::built_in_payload());
}
