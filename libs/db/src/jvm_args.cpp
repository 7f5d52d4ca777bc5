/*
 * Converts lists of JVM arguments to and from JSON text; decoding drops a parse error and gives an
 * empty list.
 */
#include "jvm_args.hpp"

#include <orvane/core/json_codec.hpp>

namespace orvane::db {

std::string encode_jvm_args(std::vector<std::string> const& arguments)
{
    return json::to_json(arguments);
}

std::vector<std::string> decode_jvm_args(std::string_view stored)
{
    auto decoded = json::from_json<std::vector<std::string>>(stored);
    return decoded ? std::move(*decoded) : std::vector<std::string> {};
}

} // namespace orvane::db
