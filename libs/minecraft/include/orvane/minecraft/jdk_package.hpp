// Choosing the JDK to install from the Adoptium catalogue: the query for the latest build of one Java major on
// this platform, and the checked package taken from the answer. Pure; the download and unpacking live elsewhere.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// The operating system the catalogue is asked for, in its own word.
inline constexpr std::string_view adoptium_os = "linux";

struct JdkPackage {
    std::optional<std::uint64_t> size; // As published.
    std::string release_name; // Trimmed, never empty.
    std::string link; // Always an https address.
    std::string checksum; // SHA-256: exactly 64 lower-case hexadecimal digits.
    std::uint32_t major = 0; // The major that was asked for.
    friend bool operator==(JdkPackage const&, JdkPackage const&) = default;
};

// The catalogue's word for a machine name from uname: "x64" for x86_64, "aarch64" for aarch64 and arm64; any
// other name as it is (the catalogue then lists nothing for it). Pure; any thread.
[[nodiscard]] std::string adoptium_architecture(std::string_view machine);

// "{api_root}/assets/latest/{major}/hotspot?architecture={architecture}&image_type=jdk&os=linux&vendor=eclipse".
// `architecture` is one of adoptium_architecture's words. Pure; any thread.
[[nodiscard]] std::string adoptium_assets_url(std::string_view api_root, std::uint32_t major,
                                              std::string_view architecture);

// Reads the catalogue's answer and checks its first entry only, in this order: release name, checksum, link.
// Failures: InvalidInput "unreadable Adoptium response: {reader's text}"; NotFound "an Adoptium JDK {major}
// package for linux" for an empty answer; InvalidInput "Adoptium returned a package without a release name",
// "the Adoptium package {package name} publishes no SHA-256 checksum" (the trimmed checksum is not 64
// hexadecimal digits), "Adoptium returned a package link that is not HTTPS" (the link does not start with the
// lower-case "https://"). Pure; any thread.
[[nodiscard]] Result<JdkPackage> select_adoptium_package(std::string_view body, std::uint32_t major);

} // namespace orvane::minecraft
