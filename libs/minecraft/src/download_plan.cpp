/*
 * Turns a version document or an asset index into lists of files to fetch, without downloading or
 * writing anything. Libraries and natives are filtered by the rule environment, given a
 * destination under the data layout, and gathered by a builder that keeps the first entry for a
 * destination. Files an installer wrote go to a separate list, and the selected natives travel
 * with the plan. Assets are planned separately, from the parsed index, because the client plan
 * only fetches the index file itself.
 */
#include <orvane/minecraft/download_plan.hpp>

#include <orvane/core/log.hpp>
#include <orvane/minecraft/library_paths.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace orvane::minecraft {

namespace {

// Looks for "64" anywhere in the name, so "x86_64" and "aarch64" both give "64", while "x86" gives
// "32".
std::string arch_word(RuleEnvironment const& environment)
{
    return environment.arch.find("64") != std::string::npos ? "64" : "32";
}

// Continues after the inserted text, so a replacement containing the pattern is not expanded
// again. The pattern must not be empty, since an empty one matches at every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

PlannedDownload planned(Artifact const& artifact, std::filesystem::path dest, std::string label)
{
    return { { artifact.url, std::move(dest), artifact.sha1, std::nullopt, std::nullopt }, artifact.size,
        std::move(label) };
}

// The artifact record's digest when it has one; else the library's own: its SHA-1 and the strongest other.
PlannedDownload planned_library(Library const& library, std::string url, std::filesystem::path dest)
{
    auto label = fmt::format("library {}", library.name);
    auto const& artifact = library.downloads.artifact;
    if (artifact && artifact->sha1)
        return { { std::move(url), std::move(dest), artifact->sha1, std::nullopt, std::nullopt }, artifact->size,
            std::move(label) };
    net::DownloadItem item { std::move(url), std::move(dest), library.sha1, std::nullopt, library.sha512 };
    // SHA-256 is only a fallback: a library with both digests is planned with its SHA-512, beside
    // its SHA-1 if it has one.
    if (!item.sha512)
        item.sha256 = library.sha256;
    // Reached also when the artifact record has a size but no digest; that size still wins over
    // the library's own.
    auto const size = artifact && artifact->size ? artifact->size : library.size;
    return { std::move(item), size, std::move(label) };
}

// Loader installers write their own jars (the loader's client or universal jar) and name them with an empty
// address: there is nothing to fetch. A repository, when named, still serves the file.
bool placed_by_installer(Library const& library)
{
    return library.downloads.artifact && library.downloads.artifact->url.empty() && !library.url;
}

// Collects items in order, dropping a destination planned before.
class PlanBuilder {
public:
    void add(PlannedDownload download)
    {
        // The path is recorded before the download is moved from below. Downloads and placed files
        // share this set, so whichever comes first claims the destination and the later one only
        // raises the duplicate count.
        if (!m_destinations.insert(download.item.dest.string()).second) {
            ++m_plan.duplicates;
            return;
        }
        // An unknown size adds nothing, so the total covers only downloads that state one.
        m_plan.known_bytes += download.size.value_or(0);
        m_plan.items.push_back(std::move(download));
    }
    // A file no download brings: the library's installer wrote it, so it is only checked where it lies.
    void add_placed(PlannedDownload file)
    {
        if (!m_destinations.insert(file.item.dest.string()).second) {
            ++m_plan.duplicates;
            return;
        }
        m_plan.placed.push_back(std::move(file));
    }
    // Moves the plan out, so the builder must not be used afterwards.
    ClientDownloadPlan finish(std::vector<NativeArtifact> natives)
    {
        m_plan.natives = std::move(natives);
        return std::move(m_plan);
    }

private:
    ClientDownloadPlan m_plan;
    std::set<std::string> m_destinations;
};

} // namespace

// A library yields at most one native, for the current system. One that lacks a matching entry, a
// classifier record or a derivable path is skipped without an error.
std::vector<NativeArtifact> select_natives(VersionJson const& document, RuleEnvironment const& environment)
{
    auto const arch = arch_word(environment);
    std::vector<NativeArtifact> natives;
    for (auto const& library : document.libraries) {
        if (library.natives.empty() || !rules_allow(library.rules, environment))
            continue;
        auto const entry = library.natives.find(environment.os_name);
        if (entry == library.natives.end())
            continue;
        // With arch "64", "natives-windows-${arch}" becomes "natives-windows-64", which must then
        // be a key among the library's classifiers.
        auto const classifier = replace_all(entry->second, "${arch}", arch);
        auto const artifact = library.downloads.classifiers.find(classifier);
        if (artifact == library.downloads.classifiers.end())
            continue;
        std::string path;
        if (artifact->second.path) {
            path = *artifact->second.path;
        } else {
            // Without a stated path, the classifier is appended to the Maven name: "g:a:1" with
            // "natives-linux" is looked up as "g:a:1:natives-linux".
            auto derived = maven_path(fmt::format("{}:{}", library.name, classifier));
            if (!derived)
                continue;
            path = std::move(*derived);
        }
        natives.push_back({ artifact->second.size, std::move(path), artifact->second.url, artifact->second.sha1,
            library.extract ? library.extract->exclude : std::vector<std::string> {} });
    }
    return natives;
}

// The order of the steps decides which entry keeps a shared destination: client jar, libraries,
// natives, asset index, logging file. A destination or library address that cannot be formed fails
// the whole plan instead of leaving a gap in it.
Result<ClientDownloadPlan> plan_client_downloads(VersionJson const& document, core::DataLayout const& layout,
                                                 RuleEnvironment const& environment)
{
    PlanBuilder plan;
    if (document.downloads.client) {
        auto dest = ORVANE_TRY(version_jar_path(layout, document.id));
        plan.add(planned(*document.downloads.client, std::move(dest), fmt::format("{} client.jar", document.id)));
    }
    auto const libraries_dir = layout.libraries_dir();
    for (auto const& library : document.libraries) {
        // A library with neither an artifact nor a repository has no main file to fetch; its
        // natives, if it has some, are still picked up below.
        if (!rules_allow(library.rules, environment) || (!library.downloads.artifact && !library.url))
            continue;
        auto dest = ORVANE_TRY(library_file(library, libraries_dir));
        // Tested before an address is asked for, because such a library has none.
        if (placed_by_installer(library)) {
            plan.add_placed(planned_library(library, "", std::move(dest)));
            continue;
        }
        auto url = ORVANE_TRY(library_download_url(library));
        plan.add(planned_library(library, std::move(url), std::move(dest)));
    }
    auto natives = select_natives(document, environment);
    for (auto const& native : natives) {
        // The path may come straight from the document, so it is joined with a check that it stays
        // inside the libraries folder.
        auto dest = ORVANE_TRY(core::safe_join(libraries_dir, native.path));
        plan.add({ { native.url, std::move(dest), native.sha1, std::nullopt, std::nullopt }, native.size,
            fmt::format("natives {}", native.path) });
    }
    if (document.asset_index) {
        auto const& index = *document.asset_index;
        auto dest = ORVANE_TRY(asset_index_path(layout, index.id));
        plan.add({ { index.url, std::move(dest), index.sha1, std::nullopt, std::nullopt }, index.size,
            fmt::format("asset index {}", index.id) });
    }
    // The id serves as the file name, so a logging file without one has no destination and is left
    // out.
    if (document.logging && document.logging->client && document.logging->client->file.id) {
        auto const& file = document.logging->client->file;
        auto dest = ORVANE_TRY(log_config_path(layout, *file.id));
        plan.add(planned(file, std::move(dest), fmt::format("logging config {}", *file.id)));
    }
    // The full natives list is handed over, including entries whose download was dropped as a
    // duplicate.
    return plan.finish(std::move(natives));
}

// Plans one download per distinct hash. An entry with an invalid hash is logged and skipped, so it
// does not fail the rest.
std::vector<PlannedDownload> plan_asset_downloads(AssetIndex const& index, core::DataLayout const& layout,
                                                  std::string_view objects_root)
{
    auto const objects_dir = layout.asset_objects_dir().native();
    // Views into the index, which outlives the loop: thousands of entries, planned before every install.
    std::unordered_set<std::string_view> hashes;
    hashes.reserve(index.objects.size());
    std::vector<PlannedDownload> items;
    items.reserve(index.objects.size());
    for (auto const& [name, object] : index.objects) {
        if (!is_object_hash(object.hash)) {
            ORVANE_LOG_WARN("orvane::minecraft", "skipping asset with an invalid hash",
                            { { "name", name }, { "hash", object.hash } });
            continue;
        }
        // Several names may share one object; it is fetched once and labelled with the first name
        // met.
        if (!hashes.insert(object.hash).second)
            continue;
        auto const prefix = std::string_view(object.hash).substr(0, 2);
        // Hexadecimal digits only, so the joined path cannot leave the objects folder.
        std::filesystem::path dest(fmt::format("{}/{}/{}", objects_dir, prefix, object.hash));
        // Address and destination share one shape: a hash starting "ab12" goes under "ab/", with
        // the full hash as its file name.
        items.push_back({ { fmt::format("{}/{}/{}", objects_root, prefix, object.hash), std::move(dest), object.hash,
                              std::nullopt, std::nullopt },
            object.size, fmt::format("asset {}", name) });
    }
    return items;
}

// Counts every entry, including shared objects and invalid hashes, so it can exceed the planned
// downloads: two names for one 100-byte object give 200 here but one 100-byte item in the plan.
std::uint64_t asset_total_size(AssetIndex const& index)
{
    std::uint64_t total = 0;
    for (auto const& [name, object] : index.objects)
        total += object.size;
    return total;
}

} // namespace orvane::minecraft
