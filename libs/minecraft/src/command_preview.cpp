/*
 * Builds a readable command line with secrets hidden: arguments are joined with single spaces,
 * unquoted, then the known token is masked before the general redaction runs.
 */
#include <orvane/minecraft/launch_command.hpp>

#include <orvane/core/redact.hpp>

namespace orvane::minecraft {

std::string mask_access_token(std::string text, std::string_view access_token)
{
    if (access_token.empty() || access_token == offline_access_token)
        return text;
    // The search resumes after the inserted mask, so a token found inside the mask cannot loop
    // forever.
    for (auto at = text.find(access_token); at != std::string::npos;
         at = text.find(access_token, at + core::redaction_mask.size())) {
        text.replace(at, access_token.size(), core::redaction_mask);
    }
    return text;
}

std::string command_preview(std::vector<std::string> const& command, std::string_view access_token)
{
    std::string joined;
    for (std::size_t index = 0; index < command.size(); ++index) {
        if (index > 0)
            joined += ' ';
        joined += command[index];
    }
    return core::redact_secrets(mask_access_token(std::move(joined), access_token));
}

} // namespace orvane::minecraft
