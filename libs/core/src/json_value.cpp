/*
 * Holds a JSON value as a type tag plus a scalar for booleans and numbers or a variant for
 * strings, arrays and objects. The factories set tag and storage together, and comparison and
 * description branch on the tag before they read the storage. The const readers answer a wrong
 * type with an empty result, so a lookup by key works on a value that is not an object.
 */
#include <orvane/core/json.hpp>

#include <fmt/format.h>

namespace orvane::json {

std::string Error::text() const
{
    if (m_position.line == 0)
        return m_message;
    return fmt::format("{} at line {} column {}", m_message, m_position.line, m_position.column);
}

Value::Value() = default;
Value::Value(Value const&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(Value const&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

Value Value::boolean(bool value)
{
    Value v;
    v.m_type = Type::Bool;
    v.m_scalar.boolean = value;
    return v;
}

Value Value::unsigned_number(std::uint64_t value)
{
    Value v;
    v.m_type = Type::Number;
    v.m_number_kind = NumberKind::Unsigned;
    v.m_scalar.unsigned_value = value;
    return v;
}

Value Value::string(std::string value)
{
    Value v;
    v.m_type = Type::String;
    v.m_data = std::move(value);
    return v;
}

Value Value::array(std::vector<Value> items)
{
    Value v;
    v.m_type = Type::Array;
    v.m_data = std::move(items);
    return v;
}

Value Value::object(std::vector<Member> members)
{
    Value v;
    v.m_type = Type::Object;
    v.m_data = std::move(members);
    return v;
}

Value Value::empty_object()
{
    return object({});
}

// Goes by the number kind without checking the type, so callers check that first. Integers above
// 2^53 may round: 9007199254740993 becomes 9007199254740992.
double Value::as_double() const
{
    switch (m_number_kind) {
    case NumberKind::Unsigned:
        return static_cast<double>(m_scalar.unsigned_value);
    case NumberKind::Signed:
        return static_cast<double>(m_scalar.signed_value);
    case NumberKind::Float:
        return m_scalar.float_value;
    }
    return 0;
}

namespace {
// The const readers return references, so their fallbacks have to outlive the call.
std::string const empty_string;
std::vector<Value> const empty_items;
std::vector<Member> const empty_members;
} // namespace

std::string const& Value::as_string() const
{
    auto const* text = std::get_if<std::string>(&m_data);
    return text ? *text : empty_string;
}

std::vector<Value> const& Value::items() const
{
    auto const* items = std::get_if<std::vector<Value>>(&m_data);
    return items ? *items : empty_items;
}

std::vector<Member> const& Value::members() const
{
    auto const* members = std::get_if<std::vector<Member>>(&m_data);
    return members ? *members : empty_members;
}

// Throws std::bad_variant_access unless the value holds an array; a shared fallback could be
// modified here. A non-const Value picks this overload even when the caller only reads.
std::vector<Value>& Value::items()
{
    return std::get<std::vector<Value>>(m_data);
}

std::vector<Member>& Value::members()
{
    return std::get<std::vector<Member>>(m_data);
}

// Linear search in stored order: with duplicate keys the first one wins. The pointer refers into
// this value and dies with it or when its members are reallocated.
Value const* Value::find(std::string_view key) const
{
    for (auto const& member : members()) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

namespace {

// Floats in messages keep a decimal point, as 1.0 rather than 1.
std::string describe_float(double value)
{
    auto text = fmt::format("{}", value);
    // The "n" catches both "nan" and "inf", and the "e" an exponent, so none of these gets ".0"
    // appended.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string Value::describe() const
{
    switch (m_type) {
    case Type::Null:
        return "null";
    case Type::Bool:
        return fmt::format("boolean `{}`", m_scalar.boolean);
    case Type::Number:
        switch (m_number_kind) {
        case NumberKind::Unsigned:
            return fmt::format("integer `{}`", m_scalar.unsigned_value);
        case NumberKind::Signed:
            return fmt::format("integer `{}`", m_scalar.signed_value);
        case NumberKind::Float:
            return fmt::format("floating point `{}`", describe_float(m_scalar.float_value));
        }
        break;
    case Type::String:
        return fmt::format("string {:?}", as_string());
    case Type::Array:
        return "sequence";
    case Type::Object:
        return "map";
    }
    return "value";
}

bool operator==(Value const& a, Value const& b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return a.m_scalar.boolean == b.m_scalar.boolean;
    case Type::Number:
        // Kinds are not converted: unsigned 1 and float 1.0 differ.
        if (a.m_number_kind != b.m_number_kind)
            return false;
        if (a.m_number_kind == NumberKind::Float)
            return a.m_scalar.float_value == b.m_scalar.float_value;
        // Signed numbers come here too, which relies on both integer members sharing their
        // storage.
        return a.m_scalar.unsigned_value == b.m_scalar.unsigned_value;
    case Type::String:
        return a.as_string() == b.as_string();
    case Type::Array:
        return a.items() == b.items();
    case Type::Object:
        // Members compare in stored order, so the same members in another order are unequal.
        return a.members() == b.members();
    }
    return false;
}

} // namespace orvane::json
