// Servers, their players and their properties file, as the front end sees them. `PropertyEntry` is also read:
// the elements of `server_properties_save`'s `values` argument.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/property_issue.hpp>
#include <orvane/servers/server_properties.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// `state`: "installing", "starting", "running", "stopping", "stopped" or "crashed". `runs_elsewhere`: running, by a
// process other than this one (orvane-cmd, another launcher window), whose console this one cannot reach.
// `deleting`: a delete of it runs (here or in another process); it is then no run, whatever its state says of the
// last one.
struct Server {
    std::string id;
    std::string name;
    std::string software;
    std::string mc_version;
    std::optional<std::string> build;
    // The type limits this to 0 to 65535. 0 is the value before a port is filled in, not one that
    // players can connect to.
    std::uint16_t port = 0;
    std::uint32_t memory_mb = 0;
    bool installed = false;
    bool eula_accepted = false;
    // Plain text, not an enum, so neither the compiler nor the codec catches a misspelt state; the
    // page would just receive a word it does not know.
    std::string state;
    // Stored beside `state`, not derived from it. Nothing in the record makes the two agree, so
    // code that fills a Server has to set both from the same observation.
    bool running = false;
    bool runs_elsewhere = false;
    // Look at this before `state` and `running`: while it is true the state may still describe the
    // previous run, for example "crashed", and must not be shown as the server's present
    // condition.
    bool deleting = false;
    friend bool operator==(Server const&, Server const&) = default;
};

// `build` may be empty, as in Server, so an install can be reported without one. `verified` starts
// as false and has to be set by whoever did the check.
struct ServerInstallResult {
    std::optional<std::string> build;
    bool verified = false;
    std::string software;
    friend bool operator==(ServerInstallResult const&, ServerInstallResult const&) = default;
};

struct EulaStatus {
    bool accepted = false;
    std::string url;
    friend bool operator==(EulaStatus const&, EulaStatus const&) = default;
};

// `level` is an operator's level (1 to 4); null for whitelist entries.
struct PlayerEntry {
    std::string uuid;
    std::string name;
    // The type admits 0 to 255 and nothing here enforces the range of 1 to 4. Test for a value
    // before using it, because both lists of Players use this record.
    std::optional<std::uint8_t> level;
    friend bool operator==(PlayerEntry const&, PlayerEntry const&) = default;
};

// The lists are independent: the same player may stand in both, with a level in `ops` and none in
// `whitelist`. Match entries across them by `uuid`, since a player's name can change.
struct Players {
    std::vector<PlayerEntry> whitelist;
    std::vector<PlayerEntry> ops;
    bool online_mode = false;
    bool running = false;
    friend bool operator==(Players const&, Players const&) = default;
};

using PropertyEntry = servers::PropertyEntry;

// Has no operator==, unlike Server or Players, so comparing two views does not compile; compare
// their parts instead.
struct PropertiesView {
    std::vector<PropertyEntry> entries;
    std::vector<core::PropertyIssue> issues;
};

struct PropertiesSaveResult {
    // Starts as false, so success must be stated. Since entries and issues travel with it, a
    // refused save can still give the page the values and the reasons in a single answer.
    bool saved = false;
    std::vector<PropertyEntry> entries;
    std::vector<core::PropertyIssue> issues;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<core::IssueSeverity> : EnumCodec<core::IssueSeverity> {
    static constexpr std::string_view name = "IssueSeverity";
    // Gives core's severities their JSON words. PropertyIssue below relies on this table for its
    // `severity` key, and an issue with Warning crosses as "severity":"warning".
    static constexpr std::array words {
        std::pair { core::IssueSeverity::Warning, std::string_view("warning") },
        std::pair { core::IssueSeverity::Error, std::string_view("error") },
    };
};

template <>
struct Codec<core::PropertyIssue> : RecordCodec<core::PropertyIssue> {
    static constexpr std::string_view name = "PropertyIssue";
    static constexpr auto fields = std::tuple {
        required("key", &core::PropertyIssue::key),
        required("message", &core::PropertyIssue::message),
        required("severity", &core::PropertyIssue::severity),
    };
};

template <>
struct Codec<launcher::Server> : RecordCodec<launcher::Server> {
    static constexpr std::string_view name = "Server";
    // `deleting` is the one entry made with `defaulted` instead of `required` or `optional`; its
    // member starts as false, which stands for no delete under way.
    static constexpr auto fields = std::tuple {
        required("id", &launcher::Server::id),
        required("name", &launcher::Server::name),
        required("software", &launcher::Server::software),
        required("mcVersion", &launcher::Server::mc_version),
        optional("build", &launcher::Server::build),
        required("port", &launcher::Server::port),
        required("memoryMb", &launcher::Server::memory_mb),
        required("installed", &launcher::Server::installed),
        required("eulaAccepted", &launcher::Server::eula_accepted),
        required("state", &launcher::Server::state),
        required("running", &launcher::Server::running),
        required("runsElsewhere", &launcher::Server::runs_elsewhere),
        defaulted("deleting", &launcher::Server::deleting),
    };
};

template <>
struct Codec<launcher::ServerInstallResult> : RecordCodec<launcher::ServerInstallResult> {
    static constexpr std::string_view name = "ServerInstallResult";
    static constexpr auto fields = std::tuple {
        optional("build", &launcher::ServerInstallResult::build),
        required("verified", &launcher::ServerInstallResult::verified),
        required("software", &launcher::ServerInstallResult::software),
    };
};

template <>
struct Codec<launcher::EulaStatus> : RecordCodec<launcher::EulaStatus> {
    static constexpr std::string_view name = "EulaStatus";
    static constexpr auto fields = std::tuple {
        required("accepted", &launcher::EulaStatus::accepted),
        required("url", &launcher::EulaStatus::url),
    };
};

template <>
struct Codec<launcher::PlayerEntry> : RecordCodec<launcher::PlayerEntry> {
    static constexpr std::string_view name = "PlayerEntry";
    // The same three keys serve whitelist entries and operators. `level` has to stay optional,
    // because a whitelist entry has none to give.
    static constexpr auto fields = std::tuple {
        required("uuid", &launcher::PlayerEntry::uuid),
        required("name", &launcher::PlayerEntry::name),
        optional("level", &launcher::PlayerEntry::level),
    };
};

template <>
struct Codec<launcher::Players> : RecordCodec<launcher::Players> {
    static constexpr std::string_view name = "Players";
    static constexpr auto fields = std::tuple {
        required("whitelist", &launcher::Players::whitelist),
        required("ops", &launcher::Players::ops),
        required("onlineMode", &launcher::Players::online_mode),
        required("running", &launcher::Players::running),
    };
};

template <>
struct Codec<launcher::PropertyEntry> : RecordCodec<launcher::PropertyEntry> {
    static constexpr std::string_view name = "PropertyEntry";
    // Read from `server_properties_save`, where each entry must be an object: the array form of records is refused.
    static Parsed<void> read(Value const& v, launcher::PropertyEntry& out)
    {
        // Tested first, so a wrong shape is refused before `out` is touched. For ["motd","Hello"]
        // is_object() is false and the caller gets the type error, although RecordCodec::read
        // alone would take the array form.
        if (!v.is_object())
            return tl::unexpected(invalid_type(v, "struct PropertyEntry"));
        // The qualifier matters: this function hides the base's `read`, so an unqualified call
        // would call itself without end. Writing is not overridden and stays the base's.
        return RecordCodec::read(v, out);
    }
    static constexpr auto fields = std::tuple {
        required("key", &launcher::PropertyEntry::key),
        required("value", &launcher::PropertyEntry::value),
    };
};

template <>
struct Codec<launcher::PropertiesView> : RecordCodec<launcher::PropertiesView> {
    static constexpr std::string_view name = "PropertiesView";
    // Both nested lists use the codecs above. Since the entries go through Codec<PropertyEntry>,
    // its object-only rule holds here as well if a view is ever read back.
    static constexpr auto fields = std::tuple {
        required("entries", &launcher::PropertiesView::entries),
        required("issues", &launcher::PropertiesView::issues),
    };
};

template <>
struct Codec<launcher::PropertiesSaveResult> : RecordCodec<launcher::PropertiesSaveResult> {
    static constexpr std::string_view name = "PropertiesSaveResult";
    // `entries` and `issues` have the same keys and forms as in PropertiesView, so the page can
    // refresh its table from a save as it does from a load.
    static constexpr auto fields = std::tuple {
        required("saved", &launcher::PropertiesSaveResult::saved),
        required("entries", &launcher::PropertiesSaveResult::entries),
        required("issues", &launcher::PropertiesSaveResult::issues),
    };
};

} // namespace orvane::json
