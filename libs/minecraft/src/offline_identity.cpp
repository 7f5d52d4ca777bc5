/*
 * Builds the launch identity of an offline player from the name alone. The UUID is the MD5 of a
 * fixed prefix and the name, so the same name gives the same UUID on each run, and a change of
 * letter case gives another.
 */
#include <orvane/minecraft/launch_identity.hpp>

#include <orvane/core/digest.hpp>

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace orvane::minecraft {

namespace {

std::array<std::uint8_t, 16> md5(std::string_view bytes)
{
    std::array<std::uint8_t, 16> digest {};
    unsigned int length = 0;
    // Fails only when memory is exhausted; the process then aborts, as on any failed allocation.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        std::abort();
    return digest;
}

} // namespace

std::string offline_uuid(std::string_view name)
{
    auto bytes = md5(std::string("OfflinePlayer:").append(name));
    // The high half of this byte holds the UUID version, 3 for name-based MD5: 0xA7 becomes 0x37.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x30);
    // The top two bits are set to 10, the standard variant: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    auto const hex = core::hex_lower(bytes);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-'
        + hex.substr(20);
}

LaunchIdentity offline_session(std::string_view name)
{
    return { std::string(name), offline_uuid(name), std::string(offline_access_token), "legacy", std::nullopt };
}

} // namespace orvane::minecraft
