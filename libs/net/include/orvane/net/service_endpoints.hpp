// Where the outside services live. Every address the launcher builds starts from one of these roots, so an
// override file can point the whole launcher at other servers (loopback fakes in end-to-end runs) without a code
// change.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::net {

// Service roots without a trailing '/'. The defaults are the public services; the names in the comments are the
// keys of the override file (and of the README's list).
struct ServiceEndpoints {
    std::string vendor_meta = "https://piston-meta.mojang.com";                  // "vendor_meta"
    std::string vendor_assets = "https://resources.download.minecraft.net";       // "vendor_assets"
    std::string fabric_meta = "https://meta.fabricmc.net/v2";                     // "fabric_meta"
    std::string quilt_meta = "https://meta.quiltmc.org/v3";                       // "quilt_meta"
    std::string forge_maven = "https://maven.minecraftforge.net";                 // "forge_maven"
    std::string neoforge_maven = "https://maven.neoforged.net/releases";          // "neoforge_maven"
    std::string adoptium = "https://api.adoptium.net/v3";                         // "adoptium"
    std::string identity = "https://login.microsoftonline.com";                   // "identity"
    std::string xbox_user = "https://user.auth.xboxlive.com";                     // "xbox_user"
    std::string xbox_xsts = "https://xsts.auth.xboxlive.com";                     // "xbox_xsts"
    std::string game_services = "https://api.minecraftservices.com";              // "game_services"
    std::string name_lookup = "https://api.mojang.com";                           // "name_lookup"
    std::string modrinth = "https://api.modrinth.com/v2";                         // "modrinth"
    std::string paper = "https://fill.papermc.io/v3";                             // "paper"
    std::string purpur = "https://api.purpurmc.org/v2";                           // "purpur"
    std::string release_feed;                                                     // "release_feed"; none shipped
    std::string ollama = "http://127.0.0.1:11434";                                // "ollama"
};

// Applies an override document (a JSON object from service name to root address) to `base`. Each address must be
// an absolute https URL, or http to a loopback host; a trailing '/' is dropped. Json for a document that does not
// parse; InvalidInput "endpoints file: ..." for a value that is not such a text, an unknown or repeated service
// name. Pure; any thread.
[[nodiscard]] Result<ServiceEndpoints> apply_endpoint_overrides(ServiceEndpoints base, std::string_view document);

// `base` (the defaults unless given) with the overrides of `file` applied (the launcher passes the file named by
// ORVANE_ENDPOINTS). Io when it cannot be read, else as apply_endpoint_overrides. Blocks on the file system; any
// thread.
[[nodiscard]] Result<ServiceEndpoints> load_service_endpoints(std::filesystem::path const& file,
                                                              ServiceEndpoints base = {});

// `base` with the root of every service moved to `root`, but for those without one and those `keep` holds on to
// (it is given the current root). A test run sends whatever it does not serve itself to an address of its own
// this way. Pure; any thread.
[[nodiscard]] ServiceEndpoints move_services_to(ServiceEndpoints base, std::string_view root,
                                                std::function<bool(std::string_view)> const& keep);

} // namespace orvane::net
