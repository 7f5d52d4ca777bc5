// Typed JSON: one `Codec<T>` per type reads it from a parsed `Value` and writes it with a `Writer`.
// Records describe their keys once (order, required/optional/defaulted) and get both directions from that:
//
//   template <> struct json::Codec<Hardware> : json::RecordCodec<Hardware> {
//       static constexpr std::string_view name = "Hardware";
//       static constexpr auto fields = std::tuple {
//           json::required("os", &Hardware::os),
//           json::optional("gpu", &Hardware::gpu),      // std::optional member; missing or null → absent
//           json::defaulted("size", &Hardware::size),   // missing → the member's default
//       };
//   };
//
// Reading follows the launcher's rules: keys matched exactly, unknown keys skipped, a repeated key refused with
// "duplicate field `k`", the first missing required key with "missing field `k`", a JSON array of the values in
// key order accepted in place of the object, and type and range faults worded as serde does.
//
// A record written in two documents under different keys (an outside service's answer, and the page) has one
// Codec and one named form: a struct like a Codec that derives from RecordCodec<Record, Form>. A field reads and
// writes its member through a form with `.coded_by<Form>()`, an entry point with `from_json<Record, Form>`.
#pragma once

#include <orvane/core/json.hpp>
#include <orvane/core/result.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane::json {

template <class T, class Enable = void>
struct Codec;

// --- errors -----------------------------------------------------------------------------------------------------

// Scalars are reported after their last byte, containers where they start, as a streaming reader would.
[[nodiscard]] Position fault_position(Value const& value);
[[nodiscard]] Error invalid_type(Value const& value, std::string_view expected);
[[nodiscard]] Error invalid_value(Value const& value, std::string_view expected);
[[nodiscard]] Error unknown_variant(Value const& value, std::string_view given,
                                    std::initializer_list<std::string_view> expected);
[[nodiscard]] Error unknown_variant(Value const& value, std::string_view given, std::string_view const* expected,
                                    std::size_t count);

inline Parsed<void> ok()
{
    return {};
}

// --- scalars ----------------------------------------------------------------------------------------------------

template <>
struct Codec<bool> {
    static constexpr std::string_view expecting = "a boolean";
    static Parsed<void> read(Value const& v, bool& out)
    {
        if (v.type() != Type::Bool)
            return tl::unexpected(invalid_type(v, expecting));
        out = v.as_bool();
        return ok();
    }
    static void write(Writer& w, bool value) { w.boolean(value); }
};

template <class Int>
consteval std::string_view integer_name()
{
    constexpr bool s = std::is_signed_v<Int>;
    switch (sizeof(Int)) {
    case 1:
        return s ? "i8" : "u8";
    case 2:
        return s ? "i16" : "u16";
    case 4:
        return s ? "i32" : "u32";
    default:
        return s ? "i64" : "u64";
    }
}

template <class Int>
struct Codec<Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>> {
    static constexpr std::string_view expecting = integer_name<Int>();
    static Parsed<void> read(Value const& v, Int& out)
    {
        if (v.type() != Type::Number || v.number_kind() == NumberKind::Float)
            return tl::unexpected(invalid_type(v, expecting));
        if (v.number_kind() == NumberKind::Unsigned) {
            if (v.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
                return tl::unexpected(invalid_value(v, expecting));
            out = static_cast<Int>(v.as_unsigned());
            return ok();
        }
        if constexpr (std::is_signed_v<Int>) {
            if (v.as_signed() >= static_cast<std::int64_t>(std::numeric_limits<Int>::min())) {
                out = static_cast<Int>(v.as_signed());
                return ok();
            }
        }
        return tl::unexpected(invalid_value(v, expecting));
    }
    static void write(Writer& w, Int value)
    {
        if constexpr (std::is_signed_v<Int>)
            w.number(static_cast<std::int64_t>(value));
        else
            w.number(static_cast<std::uint64_t>(value));
    }
};

template <class Float>
struct Codec<Float, std::enable_if_t<std::is_floating_point_v<Float>>> {
    static constexpr std::string_view expecting = sizeof(Float) == 4 ? "f32" : "f64";
    static Parsed<void> read(Value const& v, Float& out)
    {
        if (v.type() != Type::Number)
            return tl::unexpected(invalid_type(v, expecting));
        out = static_cast<Float>(v.as_double());
        return ok();
    }
    static void write(Writer& w, Float value) { w.number(value); }
};

template <>
struct Codec<std::string> {
    static constexpr std::string_view expecting = "a string";
    static Parsed<void> read(Value const& v, std::string& out)
    {
        if (v.type() != Type::String)
            return tl::unexpected(invalid_type(v, expecting));
        out = v.as_string();
        return ok();
    }
    static void write(Writer& w, std::string const& value) { w.string(value); }
};

// Keeps any JSON value as it was, for documents read in two steps.
template <>
struct Codec<Value> {
    static Parsed<void> read(Value const& v, Value& out)
    {
        out = v;
        return ok();
    }
    static void write(Writer& w, Value const& value) { w.value(value); }
};

// --- containers -------------------------------------------------------------------------------------------------

template <class T>
struct Codec<std::optional<T>> {
    static Parsed<void> read(Value const& v, std::optional<T>& out)
    {
        if (v.is_null()) {
            out.reset();
            return ok();
        }
        T value {};
        auto result = Codec<T>::read(v, value);
        if (!result)
            return result;
        out = std::move(value);
        return ok();
    }
    static void write(Writer& w, std::optional<T> const& value)
    {
        if (value)
            Codec<T>::write(w, *value);
        else
            w.null();
    }
};

// A sequence of values each read and written by `Element`.
template <class T, class Element = Codec<T>>
struct SequenceCodec {
    static constexpr std::string_view expecting = "a sequence";
    static Parsed<void> read(Value const& v, std::vector<T>& out)
    {
        if (!v.is_array())
            return tl::unexpected(invalid_type(v, expecting));
        out.clear();
        out.reserve(v.items().size());
        for (auto const& item : v.items()) {
            auto result = Element::read(item, out.emplace_back());
            if (!result)
                return result;
        }
        return ok();
    }
    static void write(Writer& w, std::vector<T> const& values)
    {
        w.begin_array();
        for (auto const& value : values)
            Element::write(w, value);
        w.end_array();
    }
};

template <class T>
struct Codec<std::vector<T>> : SequenceCodec<T> { };

// Keys iterate in byte order. A key given twice keeps its last value, as map readers commonly do.
template <class T>
struct Codec<std::map<std::string, T, std::less<>>> {
    static constexpr std::string_view expecting = "a map";
    using Map = std::map<std::string, T, std::less<>>;
    static Parsed<void> read(Value const& v, Map& out)
    {
        if (!v.is_object())
            return tl::unexpected(invalid_type(v, expecting));
        out.clear();
        for (auto const& member : v.members()) {
            T value {};
            auto result = Codec<T>::read(member.value, value);
            if (!result)
                return result;
            out.insert_or_assign(member.key, std::move(value));
        }
        return ok();
    }
    static void write(Writer& w, Map const& values)
    {
        w.begin_object();
        for (auto const& [key, value] : values) {
            w.key(key);
            Codec<T>::write(w, value);
        }
        w.end_object();
    }
};

// --- records ----------------------------------------------------------------------------------------------------

enum class Presence : std::uint8_t {
    Required,  // Missing: "missing field `k`".
    Optional,  // Missing or null: absent (the member is a std::optional).
    Defaulted, // Missing: the member keeps its default; null is a type fault.
};

template <class Record, class Member, class MemberCodec = Codec<Member>>
struct Field {
    using codec = MemberCodec;

    std::string_view key;
    Member Record::*member;
    Presence presence;
    bool omit_when_absent = false; // Writers leave an absent optional out instead of writing null.

    [[nodiscard]] constexpr Field omitted_when_absent() const
    {
        Field copy = *this;
        copy.omit_when_absent = true;
        return copy;
    }

    // The same field read and written through `Form` instead of the member's Codec.
    template <class Form>
    [[nodiscard]] constexpr Field<Record, Member, Form> coded_by() const
    {
        return { key, member, presence, omit_when_absent };
    }
};

template <class Record, class Member>
constexpr Field<Record, Member> required(std::string_view key, Member Record::*member)
{
    return { key, member, Presence::Required };
}

template <class Record, class Member>
constexpr Field<Record, std::optional<Member>> optional(std::string_view key, std::optional<Member> Record::*member)
{
    return { key, member, Presence::Optional };
}

template <class Record, class Member>
constexpr Field<Record, Member> defaulted(std::string_view key, Member Record::*member)
{
    return { key, member, Presence::Defaulted };
}

[[nodiscard]] Error missing_field(Value const& object, std::string_view key);
[[nodiscard]] Error duplicate_field(Member const& member);
[[nodiscard]] Error invalid_length(Value const& array, std::size_t length, std::string_view record, std::size_t fields);
[[nodiscard]] Error trailing_element(Value const& element);

// `Form` gives the keys (`fields`) and the name in messages (`name`): the record's Codec, or a named form.
template <class Record, class Form = Codec<Record>>
struct RecordCodec {
    static Parsed<void> read(Value const& v, Record& out)
    {
        if (v.is_object())
            return read_object(v, out);
        if (v.is_array())
            return read_array(v, out);
        return tl::unexpected(invalid_type(v, struct_name()));
    }

    static void write(Writer& w, Record const& record)
    {
        w.begin_object();
        std::apply([&](auto const&... field) { (write_field(w, field, record), ...); }, Form::fields);
        w.end_object();
    }

private:
    // Functions, not members: Form is still incomplete while this base is being instantiated.
    static constexpr std::size_t count() { return std::tuple_size_v<std::remove_cvref_t<decltype(Form::fields)>>; }

    static std::string struct_name() { return std::string("struct ").append(Form::name); }

    static constexpr auto keys()
    {
        return std::apply([](auto const&... field) { return std::array<std::string_view, count()> { field.key... }; },
                          Form::fields);
    }

    static std::size_t index_of(std::string_view key)
    {
        static constexpr auto names = keys();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == key)
                return i;
        }
        return count();
    }

    template <class F>
    static Parsed<void> read_field(F const& field, Value const& v, Record& out)
    {
        return F::codec::read(v, out.*(field.member));
    }

    static Parsed<void> read_at(std::size_t index, Value const& v, Record& out)
    {
        Parsed<void> result;
        std::size_t i = 0;
        std::apply([&](auto const&... field) { ((i++ == index ? (void)(result = read_field(field, v, out)) : void()), ...); },
                   Form::fields);
        return result;
    }

    // What happens to a key the document does not give.
    static Parsed<void> absent_at(std::size_t index, Value const& v, std::size_t given, Record& out)
    {
        Parsed<void> result;
        std::size_t i = 0;
        auto const one = [&](auto const& field) {
            if (i++ != index)
                return;
            switch (field.presence) {
            case Presence::Required:
                result = tl::unexpected(v.is_array() ? invalid_length(v, given, Form::name, count())
                                                     : missing_field(v, field.key));
                break;
            case Presence::Optional:
                if constexpr (requires { (out.*(field.member)).reset(); })
                    (out.*(field.member)).reset();
                break;
            case Presence::Defaulted:
                break;
            }
        };
        std::apply([&](auto const&... field) { (one(field), ...); }, Form::fields);
        return result;
    }

    static Parsed<void> read_object(Value const& v, Record& out)
    {
        static_assert(count() <= 64, "a record reads at most 64 keys");
        std::uint64_t seen = 0;
        for (auto const& member : v.members()) {
            auto const index = index_of(member.key);
            if (index == count())
                continue;
            auto const bit = std::uint64_t { 1 } << index;
            if (seen & bit)
                return tl::unexpected(duplicate_field(member));
            seen |= bit;
            auto result = read_at(index, member.value, out);
            if (!result)
                return result;
        }
        for (std::size_t index = 0; index < count(); ++index) {
            if (seen & (std::uint64_t { 1 } << index))
                continue;
            auto result = absent_at(index, v, 0, out);
            if (!result)
                return result;
        }
        return ok();
    }

    static Parsed<void> read_array(Value const& v, Record& out)
    {
        auto const& items = v.items();
        for (std::size_t index = 0; index < count(); ++index) {
            auto result = index < items.size() ? read_at(index, items[index], out) : absent_at(index, v, items.size(), out);
            if (!result)
                return result;
        }
        if (items.size() > count())
            return tl::unexpected(trailing_element(items[count()]));
        return ok();
    }

    template <class F>
    static void write_field(Writer& w, F const& field, Record const& record)
    {
        auto const& member = record.*(field.member);
        if constexpr (requires { member.has_value(); }) {
            if (field.omit_when_absent && !member.has_value())
                return;
        }
        w.key(field.key);
        F::codec::write(w, member);
    }
};

// --- enumerations written as words --------------------------------------------------------------------------------
//
//   template <> struct json::Codec<Theme> : json::EnumCodec<Theme> {
//       static constexpr std::string_view name = "Theme";
//       static constexpr std::array words { std::pair { Theme::System, std::string_view("system") }, ... };
//   };

template <class Enum>
struct EnumCodec {
    static Parsed<void> read(Value const& v, Enum& out)
    {
        if (!v.is_string())
            return tl::unexpected(invalid_type(v, std::string("enum ").append(Codec<Enum>::name)));
        if (auto value = from_word(v.as_string())) {
            out = *value;
            return ok();
        }
        std::array<std::string_view, Codec<Enum>::words.size()> names {};
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = Codec<Enum>::words[i].second;
        return tl::unexpected(unknown_variant(v, v.as_string(), names.data(), names.size()));
    }

    static void write(Writer& w, Enum value) { w.string(to_word(value)); }

    [[nodiscard]] static std::optional<Enum> from_word(std::string_view word)
    {
        for (auto const& [value, name] : Codec<Enum>::words) {
            if (name == word)
                return value;
        }
        return std::nullopt;
    }

    [[nodiscard]] static std::string_view to_word(Enum value)
    {
        for (auto const& [candidate, name] : Codec<Enum>::words) {
            if (candidate == value)
                return name;
        }
        return {};
    }
};

// --- entry points ---------------------------------------------------------------------------------------------------

template <class T, class Form = Codec<T>>
[[nodiscard]] Parsed<T> from_value(Value const& value)
{
    T out {};
    auto result = Form::read(value, out);
    if (!result)
        return tl::unexpected(std::move(result).error());
    return out;
}

template <class T, class Form = Codec<T>>
[[nodiscard]] Parsed<T> from_json(std::string_view text)
{
    auto value = parse(text);
    if (!value)
        return tl::unexpected(std::move(value).error());
    return from_value<T, Form>(*value);
}

template <class T>
[[nodiscard]] std::string to_json(T const& value, Layout layout = Layout::Compact)
{
    Writer writer(layout);
    Codec<T>::write(writer, value);
    return writer.take();
}

// The JSON reader's error as the core error `Json`.
[[nodiscard]] core::CoreError to_core_error(Error const& error);

// from_json with the failure as `Json`.
template <class T>
[[nodiscard]] Result<T> read_json(std::string_view text)
{
    auto parsed = from_json<T>(text);
    if (!parsed)
        return fail(to_core_error(parsed.error()));
    return std::move(*parsed);
}

} // namespace orvane::json
