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
    auto const too_long = [&] {
        buffer.pending.clear();
        return fail(core::CoreError::http(
            fmt::format("Ollama stream line is longer than {} bytes", buffer.max_line_bytes)));
    };
    // The pending bytes hold no line feed (they are the rest after the last one), so only the chunk is searched.
    auto const chunk_feed = chunk.rfind('\n');
    if (chunk_feed == std::string_view::npos) {
        if (chunk.size() > buffer.max_line_bytes - std::min(buffer.pending.size(), buffer.max_line_bytes))
            return too_long();
        buffer.pending.append(chunk);
        return std::vector<std::string>();
    }
    auto const last_feed = buffer.pending.size() + chunk_feed;
    buffer.pending.append(chunk);
    std::vector<std::string> tokens;
    std::string_view const complete(buffer.pending.data(), last_feed);
    std::size_t start = 0;
    while (start <= complete.size()) {
        auto end = complete.find('\n', start);
        if (end == std::string_view::npos)
            end = complete.size();
        if (end - start > buffer.max_line_bytes)
            return too_long();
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
    if (buffer.pending.size() > buffer.max_line_bytes)
        return too_long();
    return tokens;
}

Result<std::optional<std::string>> finish_stream_lines(LineBuffer& buffer)
{
    auto const rest = std::move(buffer.pending);
    buffer.pending.clear();
    return parse_stream_line(rest);
}

} // namespace orvane::ai
