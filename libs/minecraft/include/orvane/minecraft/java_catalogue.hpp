// The records of the Adoptium catalogue's answer for the latest JDK build of one Java major: which archive to
// download, from where, and its published digest. Only read; choosing and checking the package happens elsewhere.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

struct AssetPackage {
    std::string name; // The archive's file name.
    std::optional<std::uint64_t> size;
    std::string checksum; // SHA-256 as published; empty when the catalogue gave none.
    std::string link;
    friend bool operator==(AssetPackage const&, AssetPackage const&) = default;
};

struct AssetBinary {
    AssetPackage package;
    friend bool operator==(AssetBinary const&, AssetBinary const&) = default;
};

struct AssetEntry {
    std::string release_name;
    AssetBinary binary;
    friend bool operator==(AssetEntry const&, AssetEntry const&) = default;
};

// Reads the catalogue's answer, a JSON array of release assets in its order. Json with the reader's message and
// position; one bad element fails the whole answer. Pure; any thread.
[[nodiscard]] Result<std::vector<AssetEntry>> parse_adoptium_assets(std::string_view bytes);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::AssetPackage> : RecordCodec<minecraft::AssetPackage> {
    static constexpr std::string_view name = "AssetPackage";
    static constexpr auto fields = std::tuple {
        defaulted("name", &minecraft::AssetPackage::name),
        optional("size", &minecraft::AssetPackage::size),
        defaulted("checksum", &minecraft::AssetPackage::checksum),
        defaulted("link", &minecraft::AssetPackage::link),
    };
};

template <>
struct Codec<minecraft::AssetBinary> : RecordCodec<minecraft::AssetBinary> {
    static constexpr std::string_view name = "AssetBinary";
    static constexpr auto fields = std::tuple { required("package", &minecraft::AssetBinary::package) };
};

template <>
struct Codec<minecraft::AssetEntry> : RecordCodec<minecraft::AssetEntry> {
    static constexpr std::string_view name = "AssetEntry";
    static constexpr auto fields = std::tuple {
        defaulted("release_name", &minecraft::AssetEntry::release_name),
        required("binary", &minecraft::AssetEntry::binary),
    };
};

} // namespace orvane::json
