// What the Bedrock Edition scan found, as the front end sees it.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane::launcher {

// All four are text, `source` and `kind` included, so the type does not limit their values and a
// new value needs no change here.
struct BedrockFolder {
    std::string name;
    std::string path;
    std::string source;
    std::string kind;
    friend bool operator==(BedrockFolder const&, BedrockFolder const&) = default;
};

// `detection_error` keeps a failed look apart from a plain negative: `installed` false with no
// text is a different report from `installed` false with one. An empty `folders` alone does not
// tell which it was.
struct BedrockScan {
    bool supported = false;
    bool installed = false;
    std::optional<std::string> detection_error;
    std::vector<BedrockFolder> folders;
    friend bool operator==(BedrockScan const&, BedrockScan const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::BedrockFolder> : RecordCodec<launcher::BedrockFolder> {
    static constexpr std::string_view name = "BedrockFolder";
    static constexpr auto fields = std::tuple {
        required("name", &launcher::BedrockFolder::name),
        required("path", &launcher::BedrockFolder::path),
        required("source", &launcher::BedrockFolder::source),
        required("kind", &launcher::BedrockFolder::kind),
    };
};

// `folders` needs `Codec<BedrockFolder>`, which is why that specialisation comes first;
// `detectionError` alone is optional, as its member is.
template <>
struct Codec<launcher::BedrockScan> : RecordCodec<launcher::BedrockScan> {
    static constexpr std::string_view name = "BedrockScan";
    static constexpr auto fields = std::tuple {
        required("supported", &launcher::BedrockScan::supported),
        required("installed", &launcher::BedrockScan::installed),
        optional("detectionError", &launcher::BedrockScan::detection_error),
        required("folders", &launcher::BedrockScan::folders),
    };
};

} // namespace orvane::json
