// JSON for a std::variant of records written as one object tagged by a key: {"kind":"place","block":"moss"}.
// The tag comes first, then the chosen record's keys in their order. Reading needs an object with the tag
// (else "missing field `kind`"), refuses a repeated tag, an unknown tag word ("unknown variant"), and reads the
// chosen record's keys by its own rules; other keys are skipped.
//
//   template <> struct json::Codec<Edit> : TaggedCodec<Edit> {
//       static constexpr std::string_view name = "Edit";
//       static constexpr std::string_view tag = "kind";
//       static constexpr std::array<std::string_view, 2> words { "place", "remove" }; // alternatives' order
//   };
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

namespace orvane::launcher {

template <class Variant>
struct TaggedCodec {
    using Codec = json::Codec<Variant>;

    static json::Parsed<void> read(json::Value const& v, Variant& out)
    {
        if (!v.is_object())
            return tl::unexpected(json::invalid_type(v, std::string("internally tagged enum ").append(Codec::name)));
        json::Member const* tag = nullptr;
        for (auto const& member : v.members()) {
            if (member.key != Codec::tag)
                continue;
            if (tag)
                return tl::unexpected(json::duplicate_field(member));
            tag = &member;
        }
        if (!tag)
            return tl::unexpected(json::missing_field(v, Codec::tag));
        if (!tag->value.is_string())
            return tl::unexpected(json::invalid_type(tag->value, "variant identifier"));
        auto const& word = tag->value.as_string();
        for (std::size_t index = 0; index < Codec::words.size(); ++index) {
            if (Codec::words[index] == word)
                return read_alternative(index, v, out, std::make_index_sequence<std::variant_size_v<Variant>> {});
        }
        return tl::unexpected(json::unknown_variant(tag->value, word, Codec::words.data(), Codec::words.size()));
    }

    static void write(json::Writer& w, Variant const& value)
    {
        static_assert(Codec::words.size() == std::variant_size_v<Variant>, "one tag word per alternative");
        w.begin_object();
        w.key(Codec::tag);
        w.string(Codec::words[value.index()]);
        std::visit([&](auto const& alternative) { write_fields(w, alternative); }, value);
        w.end_object();
    }

private:
    template <std::size_t... Index>
    static json::Parsed<void> read_alternative(std::size_t index, json::Value const& v, Variant& out,
                                               std::index_sequence<Index...>)
    {
        json::Parsed<void> result;
        auto const one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
            if (I != index)
                return;
            std::variant_alternative_t<I, Variant> alternative {};
            result = json::Codec<decltype(alternative)>::read(v, alternative);
            if (result)
                out = std::move(alternative);
        };
        (one(std::integral_constant<std::size_t, Index> {}), ...);
        return result;
    }

    template <class Record>
    static void write_fields(json::Writer& w, Record const& record)
    {
        std::apply(
            [&](auto const&... field) {
                ((w.key(field.key), std::remove_cvref_t<decltype(field)>::codec::write(w, record.*(field.member))), ...);
            },
            json::Codec<Record>::fields);
    }
};

} // namespace orvane::launcher
