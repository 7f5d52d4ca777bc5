/*
 * Converts an instance's configuration between JSON text and InstanceConfig, writing it in the
 * pretty layout.
 */
#include <orvane/minecraft/instance_config.hpp>

namespace orvane::minecraft {

Result<InstanceConfig> parse_instance_config(std::string_view bytes)
{
    return json::read_json<InstanceConfig>(bytes);
}

std::string write_instance_config(InstanceConfig const& config)
{
    return json::to_json(config, json::Layout::Pretty);
}

} // namespace orvane::minecraft
