/*
 * Defines the JSON form of a world save in both directions, together with the rules that a loaded
 * or outgoing save must meet. Reading runs through the codecs, which check shape and types, and
 * parse_save_file turns their error into text for the player. Writing is done by hand in
 * write_save_file, so its key names have to match the codec field lists. Value ranges are a
 * separate step: parse_save_file does not call validate_save, so a caller needs both.
 */
#include <orvane/tarrow/save_file.hpp>

#include <orvane/core/json_codec.hpp>

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

namespace orvane::tarrow {

// The player position is a plain array of exactly three numbers, not a record.
struct PlayerPosition {
    std::array<float, 3> xyz {};
};

} // namespace orvane::tarrow

namespace orvane::json {

template <>
struct Codec<tarrow::EditRecord> : RecordCodec<tarrow::EditRecord> {
    static constexpr std::string_view name = "EditRecord";
    static constexpr auto fields = std::tuple {
        required("x", &tarrow::EditRecord::x),
        required("y", &tarrow::EditRecord::y),
        required("z", &tarrow::EditRecord::z),
        required("block", &tarrow::EditRecord::block),
    };
};

template <>
struct Codec<tarrow::StackRecord> : RecordCodec<tarrow::StackRecord> {
    static constexpr std::string_view name = "StackRecord";
    static constexpr auto fields = std::tuple {
        required("item", &tarrow::StackRecord::item),
        required("count", &tarrow::StackRecord::count),
    };
};

template <>
struct Codec<std::array<float, 3>> {
    // Elements are read before the length is judged, so a bad first number is reported ahead of a
    // wrong count. On failure, out may already hold the elements read so far.
    static Parsed<void> read(Value const& v, std::array<float, 3>& out)
    {
        if (!v.is_array())
            return tl::unexpected(invalid_type(v, "an array of length 3"));
        auto const& items = v.items();
        for (std::size_t i = 0; i < 3; ++i) {
            // With two items, the first two are read and the third pass reports "invalid length 2"
            // at the end of the array.
            if (i >= items.size())
                return tl::unexpected(
                    Error(fmt::format("invalid length {}, expected an array of length 3", items.size()), v.end()));
            auto result = Codec<float>::read(items[i], out[i]);
            if (!result)
                return result;
        }
        // Extra elements are reported at the fourth one, and only once the first three have
        // parsed.
        if (items.size() > 3)
            return tl::unexpected(trailing_element(items[3]));
        return ok();
    }
};

template <>
struct Codec<tarrow::SaveFile> : RecordCodec<tarrow::SaveFile> {
    static constexpr std::string_view name = "SaveFile";
    // These keys must stay the same as the ones write_save_file spells out in its format strings.
    static constexpr auto fields = std::tuple {
        required("version", &tarrow::SaveFile::version),
        required("seed", &tarrow::SaveFile::seed),
        required("player", &tarrow::SaveFile::player),
        required("edits", &tarrow::SaveFile::edits),
        defaulted("inventory", &tarrow::SaveFile::inventory),
    };
};

} // namespace orvane::json

namespace orvane::tarrow {
namespace {

// Shortest round-trip digits of a float laid out as the save has always been written: plain decimal from
// 0.000001 up to 10^13 with ".0" on integral values, otherwise a mantissa and a signed exponent ("1e+13").
void append_player_number(std::string& out, float value)
{
    // Zero is settled first, keeping its sign. Any other value must be finite, since the steps
    // below expect text with an exponent, which infinity and NaN do not have.
    if (value == 0.0F) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Scientific form gives the shortest digits and the exponent apart, so the layout can be
    // chosen here: 1.5 becomes "1.5e+00", which yields the digits "15" and exponent 0.
    std::array<char, 32> buffer {};
    auto const [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::scientific);
    std::string_view text(buffer.data(), ec == std::errc() ? static_cast<std::size_t>(end - buffer.data()) : 0);
    if (!text.empty() && text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    auto const e = text.find('e');
    std::string digits;
    for (char const c : text.substr(0, e)) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = 0;
    auto exponent_text = text.substr(e + 1);
    // std::from_chars accepts a minus sign but not a plus, so "+02" would leave the exponent at 0
    // if the plus stayed.
    if (!exponent_text.empty() && exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    if (exponent >= -6 && exponent <= 12) {
        // 0.05 arrives as digits "5" and exponent -2, so one zero follows "0." and the result is
        // "0.05".
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
            return;
        }
        auto const whole = static_cast<std::size_t>(exponent) + 1;
        // No fractional digits remain, so the number is padded up to its units place: 100 has
        // digits "1" and exponent 2, giving whole = 3 and "100.0".
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
            out += ".0";
            return;
        }
        // The point falls inside the digits: 12.5 has digits "125" and exponent 1, so whole is 2.
        out += std::string_view(digits).substr(0, whole);
        out.push_back('.');
        out += std::string_view(digits).substr(whole);
        return;
    }
    // A single digit takes no point here, so 10^13 is written "1e+13" and not "1.0e+13".
    out.push_back(digits.front());
    if (digits.size() > 1) {
        out.push_back('.');
        out += std::string_view(digits).substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
}

bool valid_saved_item(std::uint8_t item)
{
    return (item >= 1 && item <= 10) || item == 100 || item == 101;
}

} // namespace

// Success means only that the text has the right shape. Version, counts and item numbers are still
// unchecked.
Result<SaveFile> parse_save_file(std::string_view bytes)
{
    // The player reads this text: the reader's own message and position, with no prefix of ours.
    auto parsed = json::from_json<SaveFile>(bytes);
    if (!parsed)
        return fail(core::CoreError::other(parsed.error().text()));
    return std::move(*parsed);
}

// Text goes out in pieces, so a failure part of the way leaves the writer with an incomplete
// document. The caller has to discard it.
Status write_save_file(SaveFile const& save, ByteWriter& writer)
{
    std::string text = fmt::format(R"({{"version":{},"seed":{},"player":[)", save.version, save.seed);
    for (std::size_t i = 0; i < save.player.size(); ++i) {
        if (i > 0)
            text.push_back(',');
        // JSON has no infinity or NaN. save_world_file refuses such positions through
        // validate_save before coming here.
        if (std::isfinite(save.player[i]))
            append_player_number(text, save.player[i]);
        else
            text += "null";
    }
    text += R"(],"edits":[)";
    ORVANE_TRY(writer.write(text));
    // Each edit is written by itself, so the text held here stays small however long the list is.
    // The comma goes before every edit but the first.
    for (std::size_t i = 0; i < save.edits.size(); ++i) {
        auto const& edit = save.edits[i];
        text = fmt::format(R"({}{{"x":{},"y":{},"z":{},"block":{}}})", i > 0 ? "," : "", edit.x, edit.y, edit.z,
                           edit.block);
        ORVANE_TRY(writer.write(text));
    }
    text = R"(],"inventory":[)";
    for (std::size_t i = 0; i < save.inventory.size(); ++i) {
        auto const& stack = save.inventory[i];
        text += fmt::format(R"({}{{"item":{},"count":{}}})", i > 0 ? "," : "", stack.item, stack.count);
    }
    text += "]}";
    return writer.write(text);
}

// Returns nothing for an acceptable save, otherwise a message. The messages are string literals,
// so the view stays valid after the save is gone. Edits are only counted here; world_from_save
// deals with their heights and block numbers.
std::optional<std::string_view> validate_save(SaveFile const& save)
{
    if (save.version != save_format_version)
        return "This world was written by a different Voxmere version.";
    for (float const coordinate : save.player) {
        if (!std::isfinite(coordinate))
            return "The saved player position is invalid.";
    }
    if (save.edits.size() > max_saved_edits)
        return "This world contains too many edits.";
    if (save.inventory.size() > max_saved_stacks)
        return "The saved inventory is invalid.";
    for (auto const& stack : save.inventory) {
        // Stacks hold 1 to 64 items. Empty stacks are refused, not skipped.
        if (stack.count < 1 || stack.count > 64 || !valid_saved_item(stack.item))
            return "The saved inventory is invalid.";
    }
    return std::nullopt;
}

} // namespace orvane::tarrow
