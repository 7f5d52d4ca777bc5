/*
 * Builds the error object as JSON text, the CoreError form by way of the three-string form.
 */
#include "error_json.hpp"

#include <orvane/core/json.hpp>

namespace orvane::shell {

std::string error_json(std::string_view code, std::string_view message, std::string_view detail)
{
    json::Writer writer;
    writer.begin_object();
    writer.key("code");
    writer.string(code);
    writer.key("message");
    writer.string(message);
    writer.key("detail");
    // The key is written either way, so the object keeps the same three members.
    if (detail.empty())
        writer.null();
    else
        writer.string(detail);
    writer.end_object();
    return writer.take();
}

std::string error_json(core::CoreError const& error)
{
    return error_json(core::error_kind_name(error.kind()), error.message());
}

} // namespace orvane::shell
