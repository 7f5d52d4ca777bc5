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
