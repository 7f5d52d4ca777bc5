// Which files one version needs on this machine, where each goes, where it comes from and what digest it must
// match: the client jar, the libraries, the native archives, the asset index, the logging configuration and the
// asset objects. Pure decisions over documents; nothing here transfers or writes.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/asset_index.hpp>
#include <orvane/minecraft/rules.hpp>
#include <orvane/minecraft/version.hpp>
#include <orvane/net/download.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

// One file of a plan: what the download engine needs, plus the published size (for the progress totals) and the
// label progress shows ("library org.ow2.asm:asm:9.6").
struct PlannedDownload {
    net::DownloadItem item;
    std::optional<std::uint64_t> size;
    std::string label;
};

// A native archive that applies here, to be unpacked into the version's natives folder once downloaded.
struct NativeArtifact {
    std::optional<std::uint64_t> size;
    std::string path; // Relative to the libraries folder.
    std::string url;
    std::optional<std::string> sha1;
    std::vector<std::string> exclude; // Entry-name prefixes that are not unpacked.
    friend bool operator==(NativeArtifact const&, NativeArtifact const&) = default;
};

struct ClientDownloadPlan {
    std::vector<PlannedDownload> items; // In plan order.
    // Libraries the loader's installer put in place itself (their artifact's url is empty): checked, never fetched.
    std::vector<PlannedDownload> placed;
    std::vector<NativeArtifact> natives;
    std::uint64_t known_bytes = 0; // Sum of the known sizes of `items`.
    std::uint64_t duplicates = 0; // Items dropped because an earlier one has the same destination.
};

// For each library the rules allow whose `natives` names the environment's os: the classifier ("${arch}" becomes
// "64" when the arch contains "64", else "32") looked up in its classifiers, at the artifact's `path` or the
// Maven path of name:classifier. Libraries missing any step, or whose Maven path cannot be formed, are skipped.
// Pure; any thread.
[[nodiscard]] std::vector<NativeArtifact> select_natives(VersionJson const& document,
                                                         RuleEnvironment const& environment);

// In order: the client jar ("{id} client.jar"), each allowed library with an artifact or a repository ("library
// {name}", checked against its artifact's SHA-1, else its own SHA-1 and the strongest of its SHA-512 and
// SHA-256; one whose artifact has an empty url and that names no repository goes to `placed`), each native archive ("natives {path}"), the asset index ("asset index {id}") and the logging
// configuration ("logging config {id}"); a destination already planned is dropped and counted. The first error:
// PathTraversal for a version, asset index or logging id that is not a single name, and the errors of
// library_download_url, library_file and safe_join. Pure; any thread.
[[nodiscard]] Result<ClientDownloadPlan> plan_client_downloads(VersionJson const& document,
                                                               core::DataLayout const& layout,
                                                               RuleEnvironment const& environment);

// One item per distinct hash, in the index's path order ("asset {path}", the first path of a hash names it),
// stored at objects/<hh>/<hash> and fetched from `objects_root`/<hh>/<hash> with the hash as its SHA-1. An
// entry whose hash is shorter than 2 characters or not all hexadecimal is skipped with a warning. Pure apart from
// the warning; any thread.
[[nodiscard]] std::vector<PlannedDownload> plan_asset_downloads(AssetIndex const& index,
                                                                core::DataLayout const& layout,
                                                                std::string_view objects_root);

// The sum of every entry's size, shared hashes and skipped entries included. Pure; any thread.
[[nodiscard]] std::uint64_t asset_total_size(AssetIndex const& index);

} // namespace orvane::minecraft
