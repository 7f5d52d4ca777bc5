// Lines a game, a server or an installer prints that the masking once read wrongly, as one printed text, and each
// line masked: values that hold a record's marks, a value on the line after its key behind the line's own log
// prefix, prose after a key, secrets without keys, a masked line read back, and the game's own lines; keys as
// elements and attributes, tails after a value, a key in prose, a long thread's prefix and an option's next word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

struct PrintedLine {
    std::string_view printed;
    std::string_view masked;
};

inline std::vector<PrintedLine> const printed_log_lines {
    { "{password=hunter2,withcomma, user=steve}", "{password=***redacted***, user=steve}" },
    { "LoginRequest(password=p)ss, username=steve)", "LoginRequest(password=***redacted***, username=steve)" },
    { "Config{rconPassword=ab}cd, port=25575}", "Config{rconPassword=***redacted***, port=25575}" },
    { "Credentials[password=pa]ss, user=steve]", "Credentials[password=***redacted***, user=steve]" },
    { "AuthInfo{accessToken=eyJ0,eyJ1, uuid=1}", "AuthInfo{accessToken=***redacted***, uuid=1}" },
    { "refresh_token:S120XQ120Zx-api-key: abc", "refresh_token:***redacted*** ***redacted***" },
    { "[12:00:00] [main/INFO]: accessToken:", "[12:00:00] [main/INFO]: accessToken:" },
    { "[12:00:00] [main/INFO]: nextLineSecret1", "[12:00:00] [main/INFO]: ***redacted***" },
    { "2026-12-15 12:00:00 DEBUG refresh_token =", "2026-12-15 12:00:00 DEBUG refresh_token =" },
    { "2026-12-15 12:00:00 DEBUG nextLineSecret2", "2026-12-15 12:00:00 DEBUG ***redacted***" },
    { "arg: --accessToken", "arg: --accessToken" },
    { "arg: nextLineSecret3", "arg: ***redacted***" },
    { "Asked for a token:", "Asked for a token:" },
    { "max_tokens=512", "max_tokens=512" },
    { "Asked for a token:", "Asked for a token:" },
    { "[12:00:05] [main/INFO]: Loaded 5 mods", "[12:00:05] [main/INFO]: Loaded 5 mods" },
    { "Renewed eyJhbGciOiJSUzI1NiJ9.eyJ4dWlkIjoiMSJ9.c2lnbmF0dXJl for steve", "Renewed ***redacted*** for steve" },
    { "push with ghp_0123456789abcdefghijABCDEFGHIJklmnop failed", "push with ***redacted*** failed" },
    { R"(<entry key="clientToken" value="attributeSecret"/>)", R"(<entry key="clientToken" value="***redacted***"/>)" },
    { "Authorization: ***redacted*** KEEP1 retries=3", "Authorization: ***redacted*** KEEP1 retries=3" },
    { "hot-key: F3", "hot-key: F3" },
    { "keybind-key: key.keyboard.f5", "keybind-key: key.keyboard.f5" },
    { "Adding ticket: Ticket[type=player, level=31, key=ChunkPos[1, 2]]",
      "Adding ticket: Ticket[type=player, level=31, key=ChunkPos[1, 2]]" },
    { R"(<property name="accessToken">elementSecret1</property>)",
      R"(<property name="accessToken">***redacted***</property>)" },
    { R"(<setting value="attributeSecret2" name="password"/>)",
      R"(<setting value="***redacted***" name="password"/>)" },
    { "export AWS_SECRET_ACCESS_KEY=compoundSecret1", "export AWS_SECRET_ACCESS_KEY=***redacted***" },
    { "refreshToken=pairSecret1&expires=3600", "refreshToken=***redacted***&expires=3600" },
    { "Token{value=recordSecret1, expires=KEEP13}", "Token{***redacted***, expires=KEEP13}" },
    { "Session[user=Steve, accessToken=recordSecret2, uuid=0f1e2d3c]",
      "Session[user=Steve, accessToken=***redacted***, uuid=0f1e2d3c]" },
    { "Loading resource pack sk-fabric-api-texture-pack-v2", "Loading resource pack sk-fabric-api-texture-pack-v2" },
    { "[12:00:00] [main/WARN]: Failed to refresh token:", "[12:00:00] [main/WARN]: Failed to refresh token:" },
    { "[12:00:00] [main/INFO]: Stopping!", "[12:00:00] [main/INFO]: Stopping!" },
    { "FAKEGAME arg[12]=--accessToken", "FAKEGAME arg[12]=--accessToken" },
    { "FAKEGAME arg[13]=nextLineSecret4", "FAKEGAME arg[13]=***redacted***" },
    { "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: accessToken:",
      "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: accessToken:" },
    { "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: s3cr3tV4lue",
      "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: ***redacted***" },
    { "--accessToken", "--accessToken" },
    { "nextLineSecret5 --version 1.20.1", "***redacted*** --version 1.20.1" },
};

// The printed lines, each with its line feed.
inline std::string printed_log_text()
{
    std::string text;
    for (auto const& line : printed_log_lines)
        text.append(line.printed).push_back('\n');
    return text;
}

// The masked lines, joined by line feeds.
inline std::string masked_log_text()
{
    std::string text;
    for (auto const& line : printed_log_lines) {
        if (!text.empty())
            text.push_back('\n');
        text.append(line.masked);
    }
    return text;
}

} // namespace orvane::testing
