// The Java command line of a dedicated server: which Java major its Minecraft version needs, and the arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::servers {

// The Java major for "F.S[...]" versions: 1.x below 1.17 gives 8, 1.17 gives 16, 1.18 to 1.20 give 17, 1.21 to
// 1.24 give 21, and a first number above 25 gives 21; anything else (snapshots such as 24w14a) nothing. Pure.
[[nodiscard]] std::optional<std::uint32_t> java_major_for_server(std::string_view mc_version);

// "-Xms{max(memory/2, 512)}M", "-Xmx{max(memory, 1024)}M", the extra JVM arguments as given, then "-jar",
// "server.jar", "--nogui". Pure.
[[nodiscard]] std::vector<std::string> server_java_arguments(std::uint32_t memory_mb,
                                                            std::vector<std::string> const& jvm_args);

} // namespace orvane::servers
