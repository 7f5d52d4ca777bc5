/*
 * Walks the answer line by line as a two-state machine: outside a block it looks for an opening
 * fence tagged `action`, inside one it gathers lines until the next fence. The gathered text is
 * then read as one JSON proposal and its argument is written back as text. Nothing is remembered
 * about fences with other tags, so they neither open a block nor hide one.
 */
#include <orvane/ai/action_blocks.hpp>

#include <orvane/core/json_codec.hpp>
#include <orvane/core/utf8.hpp>

#include <optional>

namespace orvane::ai {

namespace {

struct RawProposal {
    std::string tool;
    json::Value argument;
};

} // namespace

} // namespace orvane::ai

// Has to stand before read_block, whose from_json call needs this specialisation. With both fields
// required, an object lacking either one is unreadable.
template <>
struct orvane::json::Codec<orvane::ai::RawProposal> : orvane::json::RecordCodec<orvane::ai::RawProposal> {
    static constexpr std::string_view name = "RawProposal";
    static constexpr auto fields = std::tuple {
        json::required("tool", &ai::RawProposal::tool),
        json::required("argument", &ai::RawProposal::argument),
    };
};

namespace orvane::ai {

namespace {

std::optional<ActionBlock> read_block(std::string_view collected)
{
    auto raw = json::from_json<RawProposal>(core::trim_unicode_whitespace(collected));
    if (!raw)
        return std::nullopt;
    return ActionBlock { std::move(raw->tool), json::write(raw->argument) };
}

bool is_fence(std::string_view trimmed)
{
    return trimmed.size() >= 3 && trimmed.substr(0, 3) == "```";
}

} // namespace

std::vector<ActionBlock> extract_action_blocks(std::string_view answer)
{
    std::vector<ActionBlock> blocks;
    bool open = false;
    std::string collected;
    std::size_t start = 0;
    while (start <= answer.size()) {
        auto end = answer.find('\n', start);
        bool const last = end == std::string_view::npos;
        if (last)
            end = answer.size();
        auto line = answer.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        // For "a\n" the second round starts at 2, the size of the answer, finds an empty last line
        // and stops.
        if (last && line.empty())
            break; // A final line feed starts no line of its own.
        auto const trimmed = core::trim_unicode_whitespace(line);
        if (!open) {
            if (!is_fence(trimmed))
                continue;
            auto tag = trimmed.substr(3);
            while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t'))
                tag.remove_prefix(1);
            tag = core::trim_unicode_whitespace(tag);
            // Compares the first six characters, so "```action json" opens a block as well.
            if (tag.substr(0, 6) == "action") {
                open = true;
                collected.clear();
            }
            continue;
        }
        // Inside a block a line starting with three backticks closes it, whatever tag follows.
        if (!is_fence(trimmed)) {
            collected.append(line);
            collected += '\n';
            continue;
        }
        if (auto block = read_block(collected))
            blocks.push_back(std::move(*block));
        collected.clear();
        open = false;
    }
    return blocks;
}

} // namespace orvane::ai
