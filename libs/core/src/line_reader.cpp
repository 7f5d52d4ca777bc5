#include <orvane/core/line_reader.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace orvane::core {

namespace {

// The longest prefix of `text` of at most `limit` bytes that does not split a character.
std::string_view cut_at_character(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // A UTF-8 character is at most four bytes: if one straddles the limit, it starts at most three before.
    for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
        std::size_t length = 0;
        bool valid = false;
        (void)decode_utf8(text, limit - back, length, valid);
        if (valid && limit - back + length > limit)
            return text.substr(0, limit - back);
    }
    return text.substr(0, limit);
}

class LineSplitter {
public:
    LineSplitter(std::function<void(std::string_view)> const& on_line, std::size_t max_line_bytes)
        : m_on_line(on_line),
          m_max_line_bytes(max_line_bytes)
    {
    }

    void feed(std::string_view data)
    {
        while (!data.empty()) {
            auto const feed_at = data.find('\n');
            auto const ends_line = feed_at != std::string_view::npos;
            append(data.substr(0, feed_at));
            if (ends_line) {
                end_line();
                data.remove_prefix(feed_at + 1);
            } else {
                data = {};
            }
        }
    }

    // End of input: an unterminated last line is a line too.
    void finish()
    {
        if (!m_dropping && !m_line.empty())
            deliver(m_line);
    }

private:
    void append(std::string_view piece)
    {
        if (m_dropping)
            return;
        // One byte over the limit is kept: it may be the CR of a CRLF that leaves a line of exactly the limit.
        auto const room = m_max_line_bytes + 1 - m_line.size();
        m_line.append(piece.substr(0, room));
        auto const over_long = piece.size() > room || (m_line.size() > m_max_line_bytes && m_line.back() != '\r');
        if (over_long) {
            deliver(m_line);
            m_line.clear();
            m_dropping = true;
        }
    }

    void end_line()
    {
        if (!m_dropping) {
            if (!m_line.empty() && m_line.back() == '\r')
                m_line.pop_back();
            deliver(m_line);
        }
        m_line.clear();
        m_dropping = false;
    }

    void deliver(std::string_view line) { m_on_line(utf8_lossy(cut_at_character(line, m_max_line_bytes))); }

    std::function<void(std::string_view)> const& m_on_line;
    std::size_t const m_max_line_bytes;
    std::string m_line; // Never longer than the limit plus one byte.
    bool m_dropping = false; // Inside the dropped rest of an over-long line.
};

CoreError read_failure(int error_number)
{
    return CoreError::other(
        fmt::format("reading output failed: {}", std::error_code(error_number, std::system_category()).message()));
}

} // namespace

Status read_lines(int fd, std::function<void(std::string_view line)> const& on_line, LineLimits limits)
{
    return read_lines_until(fd, -1, on_line, limits);
}

Status read_lines_until(int fd, int stop, std::function<void(std::string_view line)> const& on_line,
                        LineLimits limits)
{
    LineSplitter splitter(on_line, limits.max_line_bytes);
    std::vector<char> buffer(std::max<std::size_t>(limits.read_bytes, 1));
    while (true) {
        if (stop >= 0) {
            std::array<pollfd, 2> watched { pollfd { fd, POLLIN, 0 }, pollfd { stop, POLLIN, 0 } };
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
                return fail(read_failure(errno));
            if (watched[1].revents != 0)
                break;
            if (watched[0].revents == 0)
                continue;
        }
        auto const got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(read_failure(errno));
        if (got == 0)
            break;
        splitter.feed({ buffer.data(), static_cast<std::size_t>(got) });
    }
    splitter.finish();
    return {};
}

} // namespace orvane::core
