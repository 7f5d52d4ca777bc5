// Installed content, mod installs and updates, and modpacks, as the front end sees them.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/mods/catalogue.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// `kind` is the content folder's name: "mods", "resourcepacks", "shaderpacks" or "datapacks".
struct InstalledMod {
    std::string filename;
    std::string kind;
    std::string source;
    // The four optional strings from here to `sha1` are independent of each other: one may be set
    // while another is empty, so test the one you need and do not infer it from its neighbours.
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::optional<std::string> version_number;
    std::optional<std::string> sha1;
    // `verified`, `enabled` and `present` are separate facts, and the record ties none of them to
    // another. Each starts as false, so a record claims nothing that its producer did not set.
    bool verified = false;
    bool enabled = false;
    bool present = false;
    std::optional<std::string> installed_at;
    // Not optional, so a size that was never filled in looks the same as an empty file: both are
    // 0.
    std::uint64_t size = 0;
    friend bool operator==(InstalledMod const&, InstalledMod const&) = default;
};

// The three lists differ in detail: `installed` carries full records, while `skipped` and
// `missing` carry one string per item. An empty list is a normal value, but its key is still
// required when the record is read.
struct ModInstallReport {
    std::vector<InstalledMod> installed;
    std::vector<std::string> skipped;
    std::vector<std::string> missing;
    friend bool operator==(ModInstallReport const&, ModInstallReport const&) = default;
};

struct ModUpdate {
    std::string filename;
    // Required here although InstalledMod::project_id may be empty: an installed file without a
    // project id cannot be turned into an update without finding one first.
    std::string project_id;
    // May be empty while `latest` may not, so an update can be offered for a file whose present
    // version is unknown. Code that shows "from, to" has to handle the missing first half.
    std::optional<std::string> current;
    std::string latest;
    friend bool operator==(ModUpdate const&, ModUpdate const&) = default;
};

// One page of a catalogue search: the catalogue's total, the offset its answer reports, and its hits in order.
struct SearchPage {
    // Counts the matches in the whole catalogue, not the entries of `hits`. With a total of 95, an
    // offset of 80 and 15 hits, 80 + 15 reaches 95 and this is the last page; with an offset of 60
    // and 20 hits, 80 is below 95 and more follow.
    std::uint32_t total = 0;
    std::uint32_t offset = 0;
    std::vector<mods::SearchHit> hits;
    friend bool operator==(SearchPage const&, SearchPage const&) = default;
};

// Describes a pack without naming an instance, which sets it apart from ModpackResult. The fields
// the two share use the same JSON keys, so the page can read them alike.
struct ModpackInspection {
    std::string name;
    std::string summary;
    std::string mc_version;
    std::string loader;
    std::optional<std::string> loader_version;
    std::string source;
    // `files` and `overrides` are counts; the file names themselves do not cross.
    std::uint64_t files = 0;
    std::uint64_t overrides = 0;
    friend bool operator==(ModpackInspection const&, ModpackInspection const&) = default;
};

struct ModpackResult {
    std::string instance_id;
    std::string name;
    std::string mc_version;
    std::string loader;
    std::optional<std::string> loader_version;
    std::uint64_t files = 0;
    // A number here, whereas ModInstallReport::skipped is a list of strings. Both cross under the
    // key `skipped`, so page code must not treat the two answers alike.
    std::uint64_t skipped = 0;
    std::uint64_t overrides = 0;
    // Starts as false, so a producer whose new instance still needs an install step has to set it
    // explicitly.
    bool needs_install = false;
    friend bool operator==(ModpackResult const&, ModpackResult const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::InstalledMod> : RecordCodec<launcher::InstalledMod> {
    static constexpr std::string_view name = "InstalledMod";
    // The choice of `optional` or `required` follows the member's type: the five std::optional
    // members use `optional`, the rest `required`. Keep the two in step when a member's type
    // changes.
    static constexpr auto fields = std::tuple {
        required("filename", &launcher::InstalledMod::filename),
        required("kind", &launcher::InstalledMod::kind),
        required("source", &launcher::InstalledMod::source),
        optional("projectId", &launcher::InstalledMod::project_id),
        optional("versionId", &launcher::InstalledMod::version_id),
        optional("versionNumber", &launcher::InstalledMod::version_number),
        optional("sha1", &launcher::InstalledMod::sha1),
        required("verified", &launcher::InstalledMod::verified),
        required("enabled", &launcher::InstalledMod::enabled),
        required("present", &launcher::InstalledMod::present),
        optional("installedAt", &launcher::InstalledMod::installed_at),
        required("size", &launcher::InstalledMod::size),
    };
};

// Holds a vector of InstalledMod, whose codec stands above. C++ wants an explicit specialisation
// declared before anything instantiates it, so keep element codecs ahead of the records that
// contain them.
template <>
struct Codec<launcher::ModInstallReport> : RecordCodec<launcher::ModInstallReport> {
    static constexpr std::string_view name = "ModInstallReport";
    static constexpr auto fields = std::tuple {
        required("installed", &launcher::ModInstallReport::installed),
        required("skipped", &launcher::ModInstallReport::skipped),
        required("missing", &launcher::ModInstallReport::missing),
    };
};

template <>
struct Codec<launcher::ModUpdate> : RecordCodec<launcher::ModUpdate> {
    static constexpr std::string_view name = "ModUpdate";
    static constexpr auto fields = std::tuple {
        required("filename", &launcher::ModUpdate::filename),
        required("projectId", &launcher::ModUpdate::project_id),
        optional("current", &launcher::ModUpdate::current),
        required("latest", &launcher::ModUpdate::latest),
    };
};

// A catalogue hit under the page's keys; the catalogue's own keys are the library's CatalogueSearchHit form.
template <>
struct Codec<mods::SearchHit> : RecordCodec<mods::SearchHit> {
    static constexpr std::string_view name = "SearchHit";
    // A type can have just one Codec specialisation, and for mods::SearchHit it is this one. Code
    // that reads or writes the type as JSON must see this header, and changing a key here changes
    // the page's form without touching the catalogue's.
    static constexpr auto fields = std::tuple {
        required("projectId", &mods::SearchHit::project_id),
        required("slug", &mods::SearchHit::slug),
        required("title", &mods::SearchHit::title),
        required("description", &mods::SearchHit::description),
        required("projectType", &mods::SearchHit::project_type),
        optional("iconUrl", &mods::SearchHit::icon_url),
        required("downloads", &mods::SearchHit::downloads),
        required("follows", &mods::SearchHit::follows),
        required("versions", &mods::SearchHit::versions),
        required("categories", &mods::SearchHit::categories),
        required("author", &mods::SearchHit::author),
    };
};

template <>
struct Codec<launcher::SearchPage> : RecordCodec<launcher::SearchPage> {
    static constexpr std::string_view name = "SearchPage";
    // `hits` is written through Codec<mods::SearchHit> above, so the page's keys apply to the
    // nested entries too.
    static constexpr auto fields = std::tuple {
        required("total", &launcher::SearchPage::total),
        required("offset", &launcher::SearchPage::offset),
        required("hits", &launcher::SearchPage::hits),
    };
};

template <>
struct Codec<launcher::ModpackInspection> : RecordCodec<launcher::ModpackInspection> {
    static constexpr std::string_view name = "ModpackInspection";
    static constexpr auto fields = std::tuple {
        required("name", &launcher::ModpackInspection::name),
        required("summary", &launcher::ModpackInspection::summary),
        required("mcVersion", &launcher::ModpackInspection::mc_version),
        required("loader", &launcher::ModpackInspection::loader),
        optional("loaderVersion", &launcher::ModpackInspection::loader_version),
        required("source", &launcher::ModpackInspection::source),
        required("files", &launcher::ModpackInspection::files),
        required("overrides", &launcher::ModpackInspection::overrides),
    };
};

template <>
struct Codec<launcher::ModpackResult> : RecordCodec<launcher::ModpackResult> {
    static constexpr std::string_view name = "ModpackResult";
    // `skipped` and `needsInstall` have no counterpart in ModpackInspection, and the inspection's
    // `summary` and `source` are not repeated here; a page that still wants those must keep them
    // from the inspection.
    static constexpr auto fields = std::tuple {
        required("instanceId", &launcher::ModpackResult::instance_id),
        required("name", &launcher::ModpackResult::name),
        required("mcVersion", &launcher::ModpackResult::mc_version),
        required("loader", &launcher::ModpackResult::loader),
        optional("loaderVersion", &launcher::ModpackResult::loader_version),
        required("files", &launcher::ModpackResult::files),
        required("skipped", &launcher::ModpackResult::skipped),
        required("overrides", &launcher::ModpackResult::overrides),
        required("needsInstall", &launcher::ModpackResult::needs_install),
    };
};

} // namespace orvane::json
