/*
 * Reads and writes version documents as JSON, with hand-written codecs for launch arguments, whose
 * JSON form varies. An argument is either a plain string or an object with rules and a value, and
 * that value is in turn a string or a list of strings. Reading tries the string form first, and
 * writing picks the form from the alternative held.
 */
#include <orvane/minecraft/version.hpp>

namespace orvane::json {

// Only ever read inside a launch argument, whose one message replaces whatever went wrong here.
template <>
struct Codec<minecraft::ArgValue> {
    static Parsed<void> read(Value const& v, minecraft::ArgValue& out)
    {
        if (v.is_string()) {
            out = v.as_string();
            return ok();
        }
        // Read into a local list first, so a failure halfway leaves out untouched.
        std::vector<std::string> arguments;
        auto result = Codec<std::vector<std::string>>::read(v, arguments);
        if (!result)
            return result;
        out = std::move(arguments);
        return ok();
    }

    // A single string is written as a string, not as a list of one, so the form that was read is
    // kept.
    static void write(Writer& w, minecraft::ArgValue const& value)
    {
        if (auto const* one = std::get_if<std::string>(&value))
            w.string(*one);
        else
            Codec<std::vector<std::string>>::write(w, std::get<std::vector<std::string>>(value));
    }
};

template <>
struct Codec<minecraft::Conditional> : RecordCodec<minecraft::Conditional> {
    static constexpr std::string_view name = "Conditional";
    static constexpr auto fields = std::tuple {
        required("rules", &minecraft::Conditional::rules),
        required("value", &minecraft::Conditional::value),
    };
};

Parsed<void> Codec<minecraft::LaunchArg>::read(Value const& v, minecraft::LaunchArg& out)
{
    if (v.is_string()) {
        out = v.as_string();
        return ok();
    }
    minecraft::Conditional conditional;
    // Both fields are required, so an object lacking its rules is refused here instead of being
    // taken as unconditional.
    if (Codec<minecraft::Conditional>::read(v, conditional)) {
        out = std::move(conditional);
        return ok();
    }
    // The inner reason is dropped on purpose: an untagged value only knows that no form fitted.
    return tl::unexpected(Error("data did not match any variant of untagged enum LaunchArg", v.end()));
}

void Codec<minecraft::LaunchArg>::write(Writer& w, minecraft::LaunchArg const& arg)
{
    if (auto const* plain = std::get_if<std::string>(&arg))
        w.string(*plain);
    else
        Codec<minecraft::Conditional>::write(w, std::get<minecraft::Conditional>(arg));
}

} // namespace orvane::json

namespace orvane::minecraft {

Result<VersionJson> parse_version_json(std::string_view bytes)
{
    return json::read_json<VersionJson>(bytes);
}

std::string write_version_json(VersionJson const& version)
{
    // save_version_document compares this text with the file on disk, so a change of layout makes
    // it rewrite existing documents.
    return json::to_json(version, json::Layout::Pretty);
}

} // namespace orvane::minecraft
