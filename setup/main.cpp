/*
 * Starts the setup with the built-in payload; SIGPIPE is ignored first, so writing to a closed
 * pipe returns an error instead of ending the program.
 */
#include "engine/payload.hpp"
#include "entry/setup_entry.hpp"

#include <orvane/core/process.hpp>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    orvane::core::ignore_sigpipe();
    std::vector<std::string> const command_line(argv, argv + argc);
    return orvane::setup::run_setup(command_line, orvane::setup::built_in_payload());
}
