/*
 * Writes system clock instants as UTC text and reads RFC 3339 text back. The formatters share
 * to_civil for the calendar fields and differ in separators and in how much of the fraction they
 * keep. parse_rfc3339 goes once from left to right with a single position that its helpers
 * advance, so the order of their calls is the grammar it accepts.
 */
#include <orvane/core/time.hpp>

#include <fmt/format.h>

namespace orvane::core {

namespace {

struct Civil {
    int year;
    unsigned month, day, hour, minute, second;
    long long micros;
};

Civil to_civil(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    auto const us = time_point_cast<microseconds>(instant);
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: one second
    // before the epoch is 1969-12-31 with 86399 seconds, 23:59:59.
    auto const day_point = floor<days>(us);
    year_month_day const ymd { day_point };
    auto const in_day = us - day_point;
    auto const secs = duration_cast<seconds>(in_day).count();
    return Civil {
        static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()),
        static_cast<unsigned>(ymd.day()),
        static_cast<unsigned>(secs / 3600),
        static_cast<unsigned>(secs / 60 % 60),
        static_cast<unsigned>(secs % 60),
        (in_day - seconds(secs)).count(),
    };
}

} // namespace

std::string format_rfc3339(std::chrono::system_clock::time_point instant)
{
    auto const c = to_civil(instant);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::string format_rfc3339_micros(std::chrono::system_clock::time_point instant)
{
    auto const c = to_civil(instant);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", c.year, c.month, c.day, c.hour, c.minute,
                       c.second, c.micros);
}

std::string format_rfc3339_offset(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    auto const ns = time_point_cast<nanoseconds>(instant);
    // Rounded down so that the fraction is 0 to 999999999 ns for instants before 1970 too.
    auto const whole = floor<seconds>(ns);
    auto const c = to_civil(whole);
    auto const fraction = (ns - whole).count();
    std::string digits;
    // Picks the shortest of 3, 6 or 9 digits that loses nothing: 120000000 ns gives ".120", 1000
    // ns ".000001", 1500 ns ".000001500", and 0 no fraction at all.
    if (fraction % 1'000'000 == 0 && fraction != 0)
        digits = fmt::format(".{:03}", fraction / 1'000'000);
    else if (fraction % 1'000 == 0 && fraction != 0)
        digits = fmt::format(".{:06}", fraction / 1'000);
    else if (fraction != 0)
        digits = fmt::format(".{:09}", fraction);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", c.year, c.month, c.day, c.hour, c.minute,
                       c.second, digits);
}

std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text)
{
    using namespace std::chrono;
    std::size_t at = 0;
    // Takes exactly `width` digits, and moves `at` only when all of them are there.
    auto number = [&](std::size_t width) -> std::optional<int> {
        if (at + width > text.size())
            return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            char const c = text[at + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at += width;
        return value;
    };
    // Leaves `at` alone on a mismatch; the zone below relies on that to look at the same byte for
    // a sign after "Zz" fails.
    auto expect = [&](std::string_view allowed) {
        if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos)
            return false;
        ++at;
        return true;
    };
    auto const y = number(4);
    if (!y || !expect("-"))
        return std::nullopt;
    auto const mo = number(2);
    if (!mo || !expect("-"))
        return std::nullopt;
    auto const d = number(2);
    if (!d || !expect("Tt "))
        return std::nullopt;
    auto const h = number(2);
    if (!h || !expect(":"))
        return std::nullopt;
    auto const mi = number(2);
    if (!mi || !expect(":"))
        return std::nullopt;
    auto const s = number(2);
    // Second 60 is let in for leap seconds; the sum below carries it over, so 23:59:60 becomes
    // 00:00:00 of the next day.
    if (!s || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    nanoseconds fraction {};
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t digits = 0;
        long long value = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            // Digits past the ninth are counted but not added, so a fraction of any length cannot
            // overflow `value`.
            if (digits < 9)
                value = value * 10 + (text[at] - '0');
        }
        if (digits == 0)
            return std::nullopt;
        // Scales to nanoseconds: ".5" has value 5 and one digit, and eight more factors of ten
        // make 500000000.
        for (auto i = digits; i < 9; ++i)
            value *= 10;
        fraction = nanoseconds(value);
    }
    minutes offset {};
    // Nothing to do for UTC: the offset stays zero.
    if (expect("Zz")) {
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int const sign = text[at] == '-' ? -1 : 1;
        ++at;
        auto const oh = number(2);
        if (!oh || !expect(":"))
            return std::nullopt;
        auto const om = number(2);
        if (!om || *oh > 23 || *om > 59)
            return std::nullopt;
        offset = minutes(sign * (*oh * 60 + *om));
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    year_month_day const date { year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d)) };
    // Month and day were only read as digits so far; this refuses month 13 or 2023-02-29.
    if (!date.ok())
        return std::nullopt;
    auto const local = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
    // The offset is how far local time is ahead of UTC, hence subtracted: 12:00+02:00 is 10:00
    // UTC.
    return time_point_cast<system_clock::duration>(local - offset + fraction);
}

std::string format_compact_stamp(std::chrono::system_clock::time_point instant)
{
    auto const c = to_civil(instant);
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::string now_rfc3339()
{
    return format_rfc3339(std::chrono::system_clock::now());
}

} // namespace orvane::core
