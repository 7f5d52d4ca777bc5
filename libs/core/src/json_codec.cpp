/*
 * Builds the errors reported when a parsed JSON value does not fit the type being decoded, each
 * pairing a message with a position taken from the offending value or member. The functions keep
 * no state and only return the Error; to_core_error turns one into the core error type by passing
 * on its text.
 */
#include <orvane/core/json_codec.hpp>

#include <fmt/format.h>

namespace orvane::json {

// Containers are blamed where they open, because their type is known from the first byte; scalars
// are blamed where they end, after they have been read whole.
Position fault_position(Value const& value)
{
    return value.is_array() || value.is_object() ? value.start() : value.end();
}

Error invalid_type(Value const& value, std::string_view expected)
{
    return Error(fmt::format("invalid type: {}, expected {}", value.describe(), expected), fault_position(value));
}

Error invalid_value(Value const& value, std::string_view expected)
{
    return Error(fmt::format("invalid value: {}, expected {}", value.describe(), expected), fault_position(value));
}

Error unknown_variant(Value const& value, std::string_view given, std::string_view const* expected, std::size_t count)
{
    std::string list;
    // Handled first, so expected is not read when count is 0 and may then be null.
    if (count == 0) {
        list = "there are no variants";
    } else if (count == 1) {
        list = fmt::format("expected `{}`", expected[0]);
    } else if (count == 2) {
        list = fmt::format("expected `{}` or `{}`", expected[0], expected[1]);
    } else {
        list = "expected one of ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                list += ", ";
            fmt::format_to(std::back_inserter(list), "`{}`", expected[i]);
        }
    }
    return Error(fmt::format("unknown variant `{}`, {}", given, list), value.end());
}

Error unknown_variant(Value const& value, std::string_view given, std::initializer_list<std::string_view> expected)
{
    return unknown_variant(value, given, expected.begin(), expected.size());
}

Error missing_field(Value const& object, std::string_view key)
{
    return Error(fmt::format("missing field `{}`", key), object.end());
}

Error duplicate_field(Member const& member)
{
    return Error(fmt::format("duplicate field `{}`", member.key), member.key_end);
}

Error invalid_length(Value const& array, std::size_t length, std::string_view record, std::size_t fields)
{
    return Error(fmt::format("invalid length {}, expected struct {} with {} elements", length, record, fields),
                 array.end());
}

Error trailing_element(Value const& element)
{
    auto at = element.start();
    // start() counts only the bytes before the element. Adding one points at its first byte, as
    // the parser's peek_error does: in "[1, 2]" the second element gives column 5.
    ++at.column;
    return Error("trailing characters", at);
}

core::CoreError to_core_error(Error const& error)
{
    return core::CoreError::json(error.text());
}

} // namespace orvane::json
