// The version document: one runnable Minecraft version with its libraries, launch arguments and their rules,
// jars, asset index, Java runtime and logging set-up. The vendor's documents, the Fabric and Quilt profiles, the
// Forge and NeoForge installers' documents and the launcher's own saved copies all go through this one reader,
// and the launcher saves every document with this one writer.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::minecraft {

// One downloadable file: a jar, a native archive or a logging configuration.
struct Artifact {
    std::string url;
    std::optional<std::string> sha1; // Hexadecimal as published; its form is not checked here.
    std::optional<std::uint64_t> size;
    std::optional<std::string> path; // Relative to the libraries folder.
    std::optional<std::string> id; // File name of a logging configuration.
    friend bool operator==(Artifact const&, Artifact const&) = default;
};

struct Downloads {
    std::optional<Artifact> client;
    std::optional<Artifact> server;
    friend bool operator==(Downloads const&, Downloads const&) = default;
};

struct AssetIndexRef {
    std::string id;
    std::string url;
    std::optional<std::string> sha1;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> total_size;
    friend bool operator==(AssetIndexRef const&, AssetIndexRef const&) = default;
};

// A present object with no `majorVersion` is major 0, which differs from no `javaVersion` at all.
struct JavaVersion {
    std::uint32_t major_version = 0;
    std::optional<std::string> component;
    friend bool operator==(JavaVersion const&, JavaVersion const&) = default;
};

struct LoggingClient {
    std::string argument; // The vendor's JVM argument, kept as given.
    Artifact file;
    std::optional<std::string> type;
    friend bool operator==(LoggingClient const&, LoggingClient const&) = default;
};

struct Logging {
    std::optional<LoggingClient> client;
    friend bool operator==(Logging const&, Logging const&) = default;
};

struct OsRule {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> arch;
    friend bool operator==(OsRule const&, OsRule const&) = default;
};

// `action` is kept as text; judging it belongs to rule evaluation.
struct Rule {
    std::string action;
    std::optional<OsRule> os;
    std::optional<std::map<std::string, bool, std::less<>>> features;
    friend bool operator==(Rule const&, Rule const&) = default;
};

struct Extract {
    std::vector<std::string> exclude; // Path prefixes inside a native archive.
    friend bool operator==(Extract const&, Extract const&) = default;
};

struct LibraryDownloads {
    std::optional<Artifact> artifact;
    std::map<std::string, Artifact, std::less<>> classifiers;
    friend bool operator==(LibraryDownloads const&, LibraryDownloads const&) = default;
};

struct Library {
    std::string name; // Maven coordinate.
    LibraryDownloads downloads;
    std::map<std::string, std::string, std::less<>> natives; // OS name to classifier key; may hold ${arch}.
    std::optional<Extract> extract;
    std::vector<Rule> rules;
    std::optional<std::string> url; // Repository root, for profile libraries without `downloads`.
    // Loader profiles publish these beside `name` and `url` instead of an artifact record.
    std::optional<std::string> sha1;
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;
    std::optional<std::string> sha512;
    friend bool operator==(Library const&, Library const&) = default;
};

// One argument (a JSON string) or several (an array of strings); written back in the form it was read.
struct ArgValue : std::variant<std::string, std::vector<std::string>> {
    using std::variant<std::string, std::vector<std::string>>::variant;
};

// Arguments that apply when `rules` allow them.
struct Conditional {
    std::vector<Rule> rules;
    ArgValue value;
    friend bool operator==(Conditional const&, Conditional const&) = default;
};

// A plain argument (placeholders still unfilled) or a conditional one, told apart by the JSON value's shape.
struct LaunchArg : std::variant<std::string, Conditional> {
    using std::variant<std::string, Conditional>::variant;
};

struct Arguments {
    std::vector<LaunchArg> game;
    std::vector<LaunchArg> jvm;
    friend bool operator==(Arguments const&, Arguments const&) = default;
};

// No key is required: a missing key takes the member's default here.
struct VersionJson {
    std::string id;
    std::optional<std::string> type;
    std::string main_class;
    std::vector<Library> libraries;
    std::optional<Arguments> arguments;
    std::optional<std::string> minecraft_arguments; // Older documents: game arguments separated by spaces.
    Downloads downloads;
    std::optional<AssetIndexRef> asset_index;
    std::optional<std::string> assets; // Older documents: the asset index name.
    std::optional<JavaVersion> java_version;
    std::optional<Logging> logging;
    std::optional<std::string> inherits_from;
    friend bool operator==(VersionJson const&, VersionJson const&) = default;
};

// Reads a version document. Keys outside the records are skipped; a repeated key, a wrong type, an integer out of
// range or a launch argument of neither form fails the whole read with Json (the reader's message and position).
// Pure; any thread.
[[nodiscard]] Result<VersionJson> parse_version_json(std::string_view bytes);

// Writes every key of every record in declaration order (none as null; a library's own digests and size are left
// out when absent), two-space indent, no final line break.
// Map members come in byte order. Never fails. Pure; any thread.
[[nodiscard]] std::string write_version_json(VersionJson const& version);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::Artifact> : RecordCodec<minecraft::Artifact> {
    static constexpr std::string_view name = "Artifact";
    static constexpr auto fields = std::tuple {
        defaulted("url", &minecraft::Artifact::url),
        optional("sha1", &minecraft::Artifact::sha1),
        optional("size", &minecraft::Artifact::size),
        optional("path", &minecraft::Artifact::path),
        optional("id", &minecraft::Artifact::id),
    };
};

template <>
struct Codec<minecraft::Downloads> : RecordCodec<minecraft::Downloads> {
    static constexpr std::string_view name = "Downloads";
    static constexpr auto fields = std::tuple {
        optional("client", &minecraft::Downloads::client),
        optional("server", &minecraft::Downloads::server),
    };
};

template <>
struct Codec<minecraft::AssetIndexRef> : RecordCodec<minecraft::AssetIndexRef> {
    static constexpr std::string_view name = "AssetIndexRef";
    static constexpr auto fields = std::tuple {
        defaulted("id", &minecraft::AssetIndexRef::id),
        defaulted("url", &minecraft::AssetIndexRef::url),
        optional("sha1", &minecraft::AssetIndexRef::sha1),
        optional("size", &minecraft::AssetIndexRef::size),
        optional("totalSize", &minecraft::AssetIndexRef::total_size),
    };
};

template <>
struct Codec<minecraft::JavaVersion> : RecordCodec<minecraft::JavaVersion> {
    static constexpr std::string_view name = "JavaVersion";
    static constexpr auto fields = std::tuple {
        defaulted("majorVersion", &minecraft::JavaVersion::major_version),
        optional("component", &minecraft::JavaVersion::component),
    };
};

template <>
struct Codec<minecraft::LoggingClient> : RecordCodec<minecraft::LoggingClient> {
    static constexpr std::string_view name = "LoggingClient";
    static constexpr auto fields = std::tuple {
        defaulted("argument", &minecraft::LoggingClient::argument),
        defaulted("file", &minecraft::LoggingClient::file),
        optional("type", &minecraft::LoggingClient::type),
    };
};

template <>
struct Codec<minecraft::Logging> : RecordCodec<minecraft::Logging> {
    static constexpr std::string_view name = "Logging";
    static constexpr auto fields = std::tuple { optional("client", &minecraft::Logging::client) };
};

template <>
struct Codec<minecraft::OsRule> : RecordCodec<minecraft::OsRule> {
    static constexpr std::string_view name = "OsRule";
    static constexpr auto fields = std::tuple {
        optional("name", &minecraft::OsRule::name),
        optional("version", &minecraft::OsRule::version),
        optional("arch", &minecraft::OsRule::arch),
    };
};

template <>
struct Codec<minecraft::Rule> : RecordCodec<minecraft::Rule> {
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields = std::tuple {
        defaulted("action", &minecraft::Rule::action),
        optional("os", &minecraft::Rule::os),
        optional("features", &minecraft::Rule::features),
    };
};

template <>
struct Codec<minecraft::Extract> : RecordCodec<minecraft::Extract> {
    static constexpr std::string_view name = "Extract";
    static constexpr auto fields = std::tuple { defaulted("exclude", &minecraft::Extract::exclude) };
};

template <>
struct Codec<minecraft::LibraryDownloads> : RecordCodec<minecraft::LibraryDownloads> {
    static constexpr std::string_view name = "LibraryDownloads";
    static constexpr auto fields = std::tuple {
        optional("artifact", &minecraft::LibraryDownloads::artifact),
        defaulted("classifiers", &minecraft::LibraryDownloads::classifiers),
    };
};

template <>
struct Codec<minecraft::Library> : RecordCodec<minecraft::Library> {
    static constexpr std::string_view name = "Library";
    static constexpr auto fields = std::tuple {
        defaulted("name", &minecraft::Library::name),
        defaulted("downloads", &minecraft::Library::downloads),
        defaulted("natives", &minecraft::Library::natives),
        optional("extract", &minecraft::Library::extract),
        defaulted("rules", &minecraft::Library::rules),
        optional("url", &minecraft::Library::url),
        // Left out when absent, as in the profiles: most libraries carry their digests in `downloads` instead.
        optional("sha1", &minecraft::Library::sha1).omitted_when_absent(),
        optional("size", &minecraft::Library::size).omitted_when_absent(),
        optional("sha256", &minecraft::Library::sha256).omitted_when_absent(),
        optional("sha512", &minecraft::Library::sha512).omitted_when_absent(),
    };
};

// Untagged: a string, or an object with `rules` and `value`. Every other shape, and any fault inside the object,
// is "data did not match any variant of untagged enum LaunchArg" at the end of the element.
template <>
struct Codec<minecraft::LaunchArg> {
    static Parsed<void> read(Value const& v, minecraft::LaunchArg& out);
    static void write(Writer& w, minecraft::LaunchArg const& arg);
};

template <>
struct Codec<minecraft::Arguments> : RecordCodec<minecraft::Arguments> {
    static constexpr std::string_view name = "Arguments";
    static constexpr auto fields = std::tuple {
        defaulted("game", &minecraft::Arguments::game),
        defaulted("jvm", &minecraft::Arguments::jvm),
    };
};

template <>
struct Codec<minecraft::VersionJson> : RecordCodec<minecraft::VersionJson> {
    static constexpr std::string_view name = "VersionJson";
    static constexpr auto fields = std::tuple {
        defaulted("id", &minecraft::VersionJson::id),
        optional("type", &minecraft::VersionJson::type),
        defaulted("mainClass", &minecraft::VersionJson::main_class),
        defaulted("libraries", &minecraft::VersionJson::libraries),
        optional("arguments", &minecraft::VersionJson::arguments),
        optional("minecraftArguments", &minecraft::VersionJson::minecraft_arguments),
        defaulted("downloads", &minecraft::VersionJson::downloads),
        optional("assetIndex", &minecraft::VersionJson::asset_index),
        optional("assets", &minecraft::VersionJson::assets),
        optional("javaVersion", &minecraft::VersionJson::java_version),
        optional("logging", &minecraft::VersionJson::logging),
        optional("inheritsFrom", &minecraft::VersionJson::inherits_from),
    };
};

} // namespace orvane::json
