/*
 * Builds the Adoptium query for a JDK and turns the response body into a JdkPackage. The
 * architecture mapping supplies the word that the URL builder inserts unchanged, and the body that
 * URL returns goes to the selection step. That step does no network access itself: it parses the
 * text, takes one entry and either returns a complete package or an error.
 */
#include <orvane/minecraft/jdk_package.hpp>

#include "ascii_case.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/java_catalogue.hpp>

#include <fmt/format.h>

namespace orvane::minecraft {

namespace {

using core::CoreError;

constexpr std::size_t sha256_hex_length = 64;

bool is_sha256_hex(std::string_view text)
{
    return text.size() == sha256_hex_length && core::is_hex_text(text);
}

} // namespace

// A machine name without a mapping passes through unchanged, so the query asks for it under its
// own name.
std::string adoptium_architecture(std::string_view machine)
{
    if (machine == "x86_64")
        return "x64";
    if (machine == "aarch64" || machine == "arm64")
        return "aarch64";
    return std::string(machine);
}

std::string adoptium_assets_url(std::string_view api_root, std::uint32_t major, std::string_view architecture)
{
    return fmt::format("{}/assets/latest/{}/hotspot?architecture={}&image_type=jdk&os={}&vendor=eclipse", api_root,
                       major, architecture, adoptium_os);
}

Result<JdkPackage> select_adoptium_package(std::string_view body, std::uint32_t major)
{
    auto const assets = parse_adoptium_assets(body);
    if (!assets)
        return fail(CoreError::invalid_input(fmt::format("unreadable Adoptium response: {}", assets.error().text())));
    // An empty list is a readable answer that offers no build, so it gives not_found rather than
    // invalid_input.
    if (assets->empty())
        return fail(CoreError::not_found(fmt::format("an Adoptium JDK {} package for {}", major, adoptium_os)));
    // The catalogue lists the latest build first; later entries are never a fallback for a bad first one.
    auto const& entry = assets->front();
    auto const& package = entry.binary.package;
    auto const release_name = core::trim_unicode_whitespace(entry.release_name);
    if (release_name.empty())
        return fail(CoreError::invalid_input("Adoptium returned a package without a release name"));
    // Lowercased before the check, so an upper-case digest is accepted and the stored checksum has
    // one form.
    auto checksum = lower_ascii(core::trim_unicode_whitespace(package.checksum));
    if (!is_sha256_hex(checksum))
        return fail(CoreError::invalid_input(
            fmt::format("the Adoptium package {} publishes no SHA-256 checksum", package.name)));
    if (!package.link.starts_with("https://"))
        return fail(CoreError::invalid_input("Adoptium returned a package link that is not HTTPS"));
    // The major version is the one the caller asked for; it is not read from the response.
    return JdkPackage { package.size, std::string(release_name), package.link, std::move(checksum), major };
}

} // namespace orvane::minecraft
