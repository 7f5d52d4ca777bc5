// The one record every failing command answers with: a snake_case code the front end may branch on, one
// sentence for the user, an optional detail shown under it, and for the codes the page words itself the values
// its sentence names. Bodies build it with the constructors below;
// a library failure becomes one only through command_error_from_core.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::launcher {

struct CommandError {
    std::string code;
    std::string message;
    std::optional<std::string> detail;
    // Named values of the code's sentence (a name, a folder, a size in bytes); left out of the answer when none.
    std::optional<std::map<std::string, std::string, std::less<>>> values = std::nullopt;

    friend bool operator==(CommandError const&, CommandError const&) = default;
};

// A fixed code and message; no detail.
[[nodiscard]] CommandError command_error(std::string_view code, std::string_view message);
// A fixed code and a message the caller composed; no detail.
[[nodiscard]] CommandError command_error_msg(std::string_view code, std::string message);
// A fixed code and message, with the text of the underlying failure as the detail.
[[nodiscard]] CommandError command_error_with_detail(std::string_view code, std::string_view message,
                                                     std::string detail);

// The code of the error's kind, its display form as the message, and a detail for two kinds: HttpStatus
// ("404 from <address>") and Integrity (the file and both digests, one per line, named by the digest kind that
// was compared). A walk's refusal over mounts has a code of its own, its display form as the detail:
// "folder_holds_mount" with mountPoint, "folder_is_mount_point" with folder, "mount_table_unreadable". Pure; any
// thread.
[[nodiscard]] CommandError command_error_from_core(core::CoreError error);

// {"code":..,"message":..,"detail":..,"values":{..}} in that order, compact; `detail` is null when there is none,
// `values` left out.
[[nodiscard]] std::string serialize_command_error(CommandError const& error);

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::CommandError> : RecordCodec<launcher::CommandError> {
    static constexpr std::string_view name = "CommandError";
    static constexpr auto fields = std::tuple {
        required("code", &launcher::CommandError::code),
        required("message", &launcher::CommandError::message),
        optional("detail", &launcher::CommandError::detail),
        optional("values", &launcher::CommandError::values).omitted_when_absent(),
    };
};

} // namespace orvane::json
