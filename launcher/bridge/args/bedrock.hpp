// Argument records of the Bedrock Edition commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"

#include <string>

namespace orvane::launcher::args {

struct BedrockImport { };

struct BedrockLaunch { };

// The one Bedrock record with a field; the path is plain text here, neither parsed nor checked by
// the record.
struct BedrockOpenFolder {
    std::string path;
};

struct BedrockScan { };

} // namespace orvane::launcher::args

namespace orvane::launcher {

// The empty tuple says that the command takes nothing; an argument added later needs both a field
// in the record and an entry here.
template <>
struct CommandArguments<args::BedrockImport> {
    static constexpr auto command = command_names::bedrock_import;
    static constexpr auto keys = std::tuple {};
};

template <>
struct CommandArguments<args::BedrockLaunch> {
    static constexpr auto command = command_names::bedrock_launch;
    static constexpr auto keys = std::tuple {};
};

// A single entry still makes a tuple, so code can go through it as through a longer list.
template <>
struct CommandArguments<args::BedrockOpenFolder> {
    static constexpr auto command = command_names::bedrock_open_folder;
    static constexpr auto keys = std::tuple {
        argument("path", &args::BedrockOpenFolder::path),
    };
};

template <>
struct CommandArguments<args::BedrockScan> {
    static constexpr auto command = command_names::bedrock_scan;
    static constexpr auto keys = std::tuple {};
};

} // namespace orvane::launcher
