#include <orvane/minecraft/launch_command.hpp>

#include <orvane/core/redact.hpp>

namespace orvane::minecraft {

namespace {

std::string mask_every(std::string text, std::string_view secret)
{
    for (auto at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + core::redaction_mask.size())) {
        text.replace(at, secret.size(), core::redaction_mask);
    }
    return text;
}

} // namespace

std::string command_preview(std::vector<std::string> const& command, std::string_view access_token)
{
    std::string joined;
    for (std::size_t index = 0; index < command.size(); ++index) {
        if (index > 0)
            joined += ' ';
        joined += command[index];
    }
    if (!access_token.empty() && access_token != offline_access_token)
        joined = mask_every(std::move(joined), access_token);
    return core::redact_secrets(joined);
}

} // namespace orvane::minecraft
