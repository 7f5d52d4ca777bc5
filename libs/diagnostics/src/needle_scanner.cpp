#include "needle_scanner.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <vector>

namespace orvane::diagnostics {

namespace {

using RuleMask = std::uint16_t;
static_assert(rule_count <= 16);

// An Aho-Corasick automaton turned into a full transition table. Bytes are mapped to classes first (one per
// folded character that occurs in a needle, class 0 for every other byte), which keeps the table small enough
// to stay in cache. Transitions hold the target's row offset rather than its number, sparing a multiply per byte,
// and the states where a needle ends are numbered last, so one comparison per byte tells that nothing ended.
class NeedleAutomaton {
public:
    NeedleAutomaton()
    {
        for (auto const& rule : diagnostic_rules())
            for (auto const needle : rule.needles)
                for (char const c : needle)
                    add_class(c);
        build_trie();
        build_transitions();
    }

    // The text is cut at line feeds into lanes that are read side by side: each byte's step waits on the
    // previous step of its own lane only, so the lanes' table reads overlap instead of queueing.
    [[nodiscard]] std::array<std::optional<std::size_t>, rule_count> scan(std::string_view text) const
    {
        std::array<std::size_t, lane_count + 1> bounds {};
        bounds[lane_count] = text.size();
        for (std::size_t lane = 1; lane < lane_count; ++lane) {
            auto const cut = text.find('\n', std::max(text.size() / lane_count * lane, bounds[lane - 1]));
            bounds[lane] = cut == std::string_view::npos ? text.size() : cut + 1;
        }
        std::array<Lane, lane_count> lanes {};
        std::size_t common = text.size();
        for (std::size_t lane = 0; lane < lane_count; ++lane) {
            lanes[lane].at = bounds[lane];
            common = std::min(common, bounds[lane + 1] - bounds[lane]);
        }
        auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
        for (std::size_t step = 0; step < common; ++step) {
            for (auto& lane : lanes) {
                lane.row = m_next[lane.row + m_class[bytes[lane.at + step]]];
                if (lane.row >= m_first_output_row)
                    record(lane, lane.at + step);
            }
        }
        for (std::size_t lane = 0; lane < lane_count; ++lane) {
            auto& state = lanes[lane];
            for (auto at = state.at + common; at < bounds[lane + 1]; ++at) {
                state.row = m_next[state.row + m_class[bytes[at]]];
                if (state.row >= m_first_output_row)
                    record(state, at);
            }
        }

        std::array<std::optional<std::size_t>, rule_count> first {};
        for (std::size_t rule = 0; rule < rule_count; ++rule)
            for (auto const& lane : lanes)
                if (!first[rule] && lane.first[rule])
                    first[rule] = lane.first[rule];
        return first;
    }

private:
    static constexpr std::size_t lane_count = 4;

    struct Lane {
        std::size_t at = 0; // Where the lane starts in the text.
        std::uint32_t row = 0;
        RuleMask found = 0;
        std::array<std::optional<std::size_t>, rule_count> first {};
    };

    // Keeps the first offset of each rule that ends a needle in the lane's current state.
    void record(Lane& lane, std::size_t offset) const
    {
        auto const hits = static_cast<RuleMask>(m_output[lane.row / m_class_count] & ~lane.found);
        for (std::size_t rule = 0; rule < rule_count; ++rule)
            if (hits & (RuleMask { 1 } << rule))
                lane.first[rule] = offset;
        lane.found = static_cast<RuleMask>(lane.found | hits);
    }

    void add_class(char c)
    {
        auto const folded = static_cast<unsigned char>(core::ascii_lower(c));
        if (m_class[folded] != 0)
            return;
        auto const id = static_cast<std::uint8_t>(m_class_count++);
        m_class[folded] = id;
        if (folded >= 'a' && folded <= 'z')
            m_class[folded - 'a' + 'A'] = id;
    }

    void build_trie()
    {
        m_children.assign(m_class_count, 0);
        m_output.assign(1, 0);
        auto const& rules = diagnostic_rules();
        for (std::size_t rule = 0; rule < rules.size(); ++rule) {
            for (auto const needle : rules[rule].needles) {
                std::uint32_t state = 0;
                for (char const c : needle) {
                    auto const slot = state * m_class_count + m_class[static_cast<unsigned char>(c)];
                    if (m_children[slot] == 0) {
                        m_children[slot] = static_cast<std::uint32_t>(m_output.size());
                        m_output.push_back(0);
                        m_children.resize(m_children.size() + m_class_count, 0);
                    }
                    state = m_children[slot];
                }
                m_output[state] |= static_cast<RuleMask>(RuleMask { 1 } << rule);
            }
        }
    }

    // Breadth first, so a state's fallback is complete before its children take their transitions from it.
    void build_transitions()
    {
        auto const states = m_output.size();
        std::vector<std::uint32_t> fallback(states, 0);
        std::vector<std::uint32_t> next(states * m_class_count, 0);
        std::deque<std::uint32_t> queue;
        for (std::size_t c = 0; c < m_class_count; ++c) {
            if (auto const child = m_children[c]; child != 0) {
                next[c] = child;
                queue.push_back(child);
            }
        }
        while (!queue.empty()) {
            auto const state = queue.front();
            queue.pop_front();
            m_output[state] |= m_output[fallback[state]];
            for (std::size_t c = 0; c < m_class_count; ++c) {
                auto const via_fallback = next[fallback[state] * m_class_count + c];
                if (auto const child = m_children[state * m_class_count + c]; child != 0) {
                    fallback[child] = via_fallback;
                    next[state * m_class_count + c] = child;
                    queue.push_back(child);
                } else {
                    next[state * m_class_count + c] = via_fallback;
                }
            }
        }
        number_output_states_last(next);
        m_children.clear();
        m_children.shrink_to_fit();
    }

    void number_output_states_last(std::vector<std::uint32_t> const& next)
    {
        auto const states = m_output.size();
        std::vector<std::uint32_t> order; // New number to old; the root stays first, it ends no needle.
        order.reserve(states);
        for (bool const with_output : { false, true })
            for (std::uint32_t state = 0; state < states; ++state)
                if ((m_output[state] != 0) == with_output)
                    order.push_back(state);
        assert(order.front() == 0);
        std::vector<std::uint32_t> renumbered(states);
        for (std::uint32_t number = 0; number < states; ++number)
            renumbered[order[number]] = number;

        auto const classes = static_cast<std::uint32_t>(m_class_count);
        m_next.assign(states * classes, 0);
        std::vector<RuleMask> output(states, 0);
        std::uint32_t first_output = static_cast<std::uint32_t>(states);
        for (std::uint32_t number = 0; number < states; ++number) {
            auto const old = order[number];
            output[number] = m_output[old];
            if (output[number] != 0 && number < first_output)
                first_output = number;
            for (std::uint32_t c = 0; c < classes; ++c)
                m_next[number * classes + c] = renumbered[next[old * classes + c]] * classes;
        }
        m_output = std::move(output);
        m_first_output_row = first_output * classes;
    }

    std::array<std::uint8_t, 256> m_class {};
    std::size_t m_class_count = 1;
    std::vector<std::uint32_t> m_children; // The trie while building: 0 is "no child" (the root is nobody's).
    std::vector<std::uint32_t> m_next;
    std::vector<RuleMask> m_output; // Rules with a needle ending in the state, through its fallbacks too.
    std::uint32_t m_first_output_row = 0;
};

} // namespace

std::array<std::optional<std::size_t>, rule_count> find_first_needles(std::string_view text)
{
    static NeedleAutomaton const automaton;
    return automaton.scan(text);
}

} // namespace orvane::diagnostics
