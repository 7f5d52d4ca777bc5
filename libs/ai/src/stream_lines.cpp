#include <orvane/ai/stream_lines.hpp>

#include <orvane/ai/model_server.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::ai {

namespace {

bool is_ascii_blank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

} // namespace

Result<std::optional<std::string>> parse_stream_line(std::string_view line)
{
    if (is_ascii_blank(line))
        return std::optional<std::string>();
    auto chunk = json::from_json<StreamChunk>(line);
    if (!chunk)
        return fail(core::CoreError::http(fmt::format("unexpected Ollama stream line: {}", chunk.error().text())));
    if (chunk->error)
        return fail(core::CoreError::http(fmt::format("Ollama: {}", *chunk->error)));
    if (chunk->message && !chunk->message->content.empty())
        return std::optional<std::string>(std::move(chunk->message->content));
    return std::optional<std::string>();
}

Result<std::vector<std::string>> feed_stream_lines(LineBuffer& buffer, std::string_view chunk)
{
    buffer.pending.append(chunk);
    auto const last_feed = buffer.pending.rfind('\n');
    if (last_feed == std::string::npos)
        return std::vector<std::string>();
    std::vector<std::string> tokens;
    std::string_view complete(buffer.pending.data(), last_feed);
    std::size_t start = 0;
    while (start <= complete.size()) {
        auto end = complete.find('\n', start);
        if (end == std::string_view::npos)
            end = complete.size();
        auto token = parse_stream_line(complete.substr(start, end - start));
        if (!token) {
            buffer.pending.erase(0, last_feed + 1);
            return fail(std::move(token).error());
        }
        if (*token)
            tokens.push_back(std::move(**token));
        start = end + 1;
    }
    buffer.pending.erase(0, last_feed + 1);
    return tokens;
}

Result<std::optional<std::string>> finish_stream_lines(LineBuffer& buffer)
{
    auto const rest = std::move(buffer.pending);
    buffer.pending.clear();
    return parse_stream_line(rest);
}

} // namespace orvane::ai
