// Argument records of the dedicated-server commands.
#pragma once

#include "bridge/arguments.hpp"
#include "bridge/command_list.hpp"
#include "bridge/records/servers.hpp"


#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher::args {

struct ServerBackup {
    std::string id;
};

struct ServerCommand {
    std::string id;
    // One string for the whole line, so the record does not split a command from its own
    // arguments.
    std::string line;
};

// The name, software and game version are plain text without an absent state; the port and memory
// may be left open.
struct ServerCreate {
    std::string name;
    std::string software;
    std::string mc_version;
    // 16 bits cover 0 to 65535, the full range of a TCP or UDP port; 65536 would not fit.
    std::optional<std::uint16_t> port;
    std::optional<std::uint32_t> memory_mb;
};

struct ServerDelete {
    std::string id;
};

// Carries no answer, only the server's id; the answer travels in ServerEulaAccept.
struct ServerEula {
    std::string id;
};

struct ServerEulaAccept {
    std::string id;
    // Starts false, so a record that nobody filled in never counts as consent.
    bool accepted = false;
};

struct ServerInstall {
    std::string id;
};

// Names the server and not a running install, so the id is all there is to find the install by.
struct ServerInstallCancel {
    std::string id;
};

struct ServerLogTail {
    std::string id;
    // A count of up to 64 bits; absent leaves the amount open, which differs from asking for 0
    // lines.
    std::optional<std::uint64_t> lines;
};

// Two plain strings side by side: `id` is the server's and `name` is the one to add, so mixing
// them up in code is not caught by the compiler.
struct ServerOpAdd {
    std::string id;
    std::string name;
};

struct ServerOpRemove {
    std::string id;
    std::string name;
};

struct ServerPlayers {
    std::string id;
};

struct ServerProperties {
    std::string id;
};

// Carries entries to save as a list, whereas ServerProperties has only the id.
struct ServerPropertiesSave {
    std::string id;
    // A vector keeps the order and any repeats, so two entries for the same property both reach
    // the code that uses the record. PropertyEntry comes from the server records header, which is
    // why this header includes it.
    std::vector<PropertyEntry> values;
};

struct ServerStart {
    std::string id;
};

struct ServerStop {
    std::string id;
};

// Same shape as ServerOpAdd, but a separate type, because the type alone decides which command the
// record belongs to.
struct ServerWhitelistAdd {
    std::string id;
    std::string name;
};

struct ServerWhitelistRemove {
    std::string id;
    std::string name;
};

// No id, as it is about no single server.
struct ServersList { };

} // namespace orvane::launcher::args

namespace orvane::launcher {

// Like most specialisations here it has `id` as its first key; the text is the same across
// commands, but the member pointer belongs to this record.
template <>
struct CommandArguments<args::ServerBackup> {
    static constexpr auto command = command_names::server_backup;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerBackup::id),
    };
};

template <>
struct CommandArguments<args::ServerCommand> {
    static constexpr auto command = command_names::server_command;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerCommand::id),
        argument("line", &args::ServerCommand::line),
    };
};

// Five pairs in the order of the fields. The port's width comes from the field: 25565 fits its 16
// bits, and widening the field needs no change in this list.
template <>
struct CommandArguments<args::ServerCreate> {
    static constexpr auto command = command_names::server_create;
    static constexpr auto keys = std::tuple {
        argument("name", &args::ServerCreate::name),
        argument("software", &args::ServerCreate::software),
        argument("mcVersion", &args::ServerCreate::mc_version),
        argument("port", &args::ServerCreate::port),
        argument("memoryMb", &args::ServerCreate::memory_mb),
    };
};

template <>
struct CommandArguments<args::ServerDelete> {
    static constexpr auto command = command_names::server_delete;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerDelete::id),
    };
};

template <>
struct CommandArguments<args::ServerEula> {
    static constexpr auto command = command_names::server_eula;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerEula::id),
    };
};

// Text and a bool under one command; the id says which server the answer is for.
template <>
struct CommandArguments<args::ServerEulaAccept> {
    static constexpr auto command = command_names::server_eula_accept;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerEulaAccept::id),
        argument("accepted", &args::ServerEulaAccept::accepted),
    };
};

template <>
struct CommandArguments<args::ServerInstall> {
    static constexpr auto command = command_names::server_install;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerInstall::id),
    };
};

// The same `id` key as ServerInstall, so only the command name separates starting an install from
// cancelling it.
template <>
struct CommandArguments<args::ServerInstallCancel> {
    static constexpr auto command = command_names::server_install_cancel;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerInstallCancel::id),
    };
};

// Same two keys as the instance log's command, with a server's id in place of an instance's.
template <>
struct CommandArguments<args::ServerLogTail> {
    static constexpr auto command = command_names::server_log_tail;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerLogTail::id),
        argument("lines", &args::ServerLogTail::lines),
    };
};

template <>
struct CommandArguments<args::ServerOpAdd> {
    static constexpr auto command = command_names::server_op_add;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerOpAdd::id),
        argument("name", &args::ServerOpAdd::name),
    };
};

// Keys equal to those of ServerOpAdd: pointing `command` at the wrong name would still compile
// here and turn a removal into an addition.
template <>
struct CommandArguments<args::ServerOpRemove> {
    static constexpr auto command = command_names::server_op_remove;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerOpRemove::id),
        argument("name", &args::ServerOpRemove::name),
    };
};

template <>
struct CommandArguments<args::ServerPlayers> {
    static constexpr auto command = command_names::server_players;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerPlayers::id),
    };
};

template <>
struct CommandArguments<args::ServerProperties> {
    static constexpr auto command = command_names::server_properties;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerProperties::id),
    };
};

// `values` pairs with a list of records, not of plain strings, so reading it also depends on how a
// PropertyEntry is read.
template <>
struct CommandArguments<args::ServerPropertiesSave> {
    static constexpr auto command = command_names::server_properties_save;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerPropertiesSave::id),
        argument("values", &args::ServerPropertiesSave::values),
    };
};

template <>
struct CommandArguments<args::ServerStart> {
    static constexpr auto command = command_names::server_start;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerStart::id),
    };
};

// Takes only the id, so a request has no way to ask for a different manner of stopping.
template <>
struct CommandArguments<args::ServerStop> {
    static constexpr auto command = command_names::server_stop;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerStop::id),
    };
};

template <>
struct CommandArguments<args::ServerWhitelistAdd> {
    static constexpr auto command = command_names::server_whitelist_add;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerWhitelistAdd::id),
        argument("name", &args::ServerWhitelistAdd::name),
    };
};

// The add and remove records differ in type and command name only; a change to the keys of one
// most likely belongs in the other as well.
template <>
struct CommandArguments<args::ServerWhitelistRemove> {
    static constexpr auto command = command_names::server_whitelist_remove;
    static constexpr auto keys = std::tuple {
        argument("id", &args::ServerWhitelistRemove::id),
        argument("name", &args::ServerWhitelistRemove::name),
    };
};

// An empty `keys` is the whole description of a command that takes no arguments.
template <>
struct CommandArguments<args::ServersList> {
    static constexpr auto command = command_names::servers_list;
    static constexpr auto keys = std::tuple {};
};

} // namespace orvane::launcher
