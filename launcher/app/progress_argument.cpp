/*
 * Adds the channel number to a call's arguments by parsing, appending and writing them again.
 */
#include "app/progress_argument.hpp"

#include <orvane/core/json.hpp>

namespace orvane::launcher {

std::string with_progress_argument(std::string_view arguments_json, ProgressChannel channel)
{
    auto arguments = json::parse(arguments_json);
    // Text that does not parse also goes back exactly as it came.
    if (!arguments || !arguments->is_object() || arguments->find("progress") != nullptr)
        return std::string(arguments_json);
    arguments->members().push_back(json::Member { "progress", {}, json::Value::unsigned_number(channel.id) });
    return json::write(*arguments);
}

} // namespace orvane::launcher
