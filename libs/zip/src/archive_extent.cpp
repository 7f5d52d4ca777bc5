#include "archive_extent.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace orvane::zip::detail {

namespace {

constexpr std::string_view end_signature { "PK\x05\x06", 4 };
constexpr std::string_view locator_signature { "PK\x06\x07", 4 };
constexpr std::string_view zip64_end_signature { "PK\x06\x06", 4 };
constexpr std::string_view central_signature { "PK\x01\x02", 4 };
constexpr std::string_view local_signature { "PK\x03\x04", 4 };
constexpr std::uint64_t end_record_bytes = 22;
constexpr std::uint64_t max_comment_bytes = 0xFFFF;
constexpr std::uint64_t locator_bytes = 20;
constexpr std::uint64_t zip64_end_bytes = 56;
constexpr std::uint64_t central_header_bytes = 46;
constexpr std::uint64_t local_header_bytes = 30;
constexpr std::uint16_t zip64_extra_id = 0x0001;
// Far above the directory of any real pack (a few MiB for tens of thousands of entries); a larger one is not
// walked, and the refusal keeps libzip's own words.
constexpr std::uint64_t max_walked_directory_bytes = 64 << 20;

// Exactly `count` bytes at `offset`, or none.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto const got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// The little-endian number of `width` bytes at `at`; the caller has checked they are there.
std::uint64_t number_at(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t byte = width; byte-- > 0;)
        value = (value << 8U) | static_cast<unsigned char>(bytes[at + byte]);
    return value;
}

bool lies_past(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size)
{
    return offset > file_size || length > file_size - offset;
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

constexpr std::uint64_t zip64_mark = 0xFFFF'FFFF;

// A size or offset of an entry's header, and its name in the player's words.
struct HeaderField {
    std::uint64_t value;
    std::string_view name;
};

// Fills the fields marked all ones (the mark for "4 GiB or more") from the zip64 extra field, in their order. The
// first marked field the extra field does not hold, if any: libzip refuses such an entry as "No such file".
std::optional<std::string_view> take_zip64_extra(std::string_view extra, std::initializer_list<HeaderField*> fields)
{
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        auto const id = number_at(extra, at, 2);
        auto const length = static_cast<std::size_t>(number_at(extra, at + 2, 2));
        auto const body = extra.substr(at + 4, length);
        if (id == zip64_extra_id) {
            std::size_t next = 0;
            for (auto* field : fields) {
                if (field->value != zip64_mark)
                    continue;
                if (next + 8 > body.size())
                    return field->name;
                field->value = number_at(body, next, 8);
                next += 8;
            }
            return std::nullopt;
        }
        at += 4 + length;
    }
    for (auto const* field : fields)
        if (field->value == zip64_mark)
            return field->name;
    return std::nullopt;
}

std::string cut_short(std::string_view part, std::uint64_t file_size)
{
    return fmt::format("the archive is cut short: {} lies past its end of {} bytes", part, file_size);
}

std::string zip64_field_missing(std::uint64_t number, std::string_view header, std::string_view field)
{
    return fmt::format("the archive is damaged: the {} of its entry number {} declares its {} as 4 GiB or more, "
                       "but holds no zip64 field with it",
                       header, number, field);
}

// The local header's own sizes, at `offset` of an entry whose data lies inside the file: one marked as held in a
// zip64 field that is not there.
std::optional<std::string> local_header_fault(int fd, std::uint64_t number, std::uint64_t offset,
                                              std::uint64_t file_size)
{
    if (lies_past(offset, local_header_bytes, file_size))
        return std::nullopt;
    auto const header = read_at(fd, offset, local_header_bytes);
    if (!header || header->substr(0, local_signature.size()) != local_signature)
        return std::nullopt;
    HeaderField compressed { number_at(*header, 18, 4), "compressed size" };
    HeaderField uncompressed { number_at(*header, 22, 4), "size" };
    auto const extra_at = offset + local_header_bytes + number_at(*header, 26, 2);
    auto const extra_length = number_at(*header, 28, 2);
    if (lies_past(extra_at, extra_length, file_size))
        return std::nullopt;
    auto const extra = read_at(fd, extra_at, extra_length);
    if (!extra)
        return std::nullopt;
    if (auto const missing = take_zip64_extra(*extra, { &uncompressed, &compressed }))
        return zip64_field_missing(number, "local header", *missing);
    return std::nullopt;
}

// The first entry whose header marks a size or offset as held in a zip64 field it lacks, or whose data the
// directory places past the file's end.
std::optional<std::string> entry_fault(int fd, std::string_view directory, std::uint64_t file_size)
{
    std::uint64_t number = 0;
    for (std::size_t at = 0; at + central_header_bytes <= directory.size()
         && directory.substr(at, central_signature.size()) == central_signature;) {
        ++number;
        HeaderField compressed { number_at(directory, at + 20, 4), "compressed size" };
        HeaderField uncompressed { number_at(directory, at + 24, 4), "size" };
        HeaderField local_offset { number_at(directory, at + 42, 4), "offset" };
        auto const name_length = static_cast<std::size_t>(number_at(directory, at + 28, 2));
        auto const extra_length = static_cast<std::size_t>(number_at(directory, at + 30, 2));
        auto const comment_length = static_cast<std::size_t>(number_at(directory, at + 32, 2));
        auto const extra_at = at + central_header_bytes + name_length;
        if (extra_at > directory.size())
            return std::nullopt;
        if (auto const missing = take_zip64_extra(directory.substr(extra_at, extra_length),
                                                  { &uncompressed, &compressed, &local_offset }))
            return zip64_field_missing(number, "directory record", *missing);
        if (lies_past(local_offset.value, compressed.value, file_size))
            return cut_short(fmt::format("its entry number {} ({} bytes at offset {})", number, compressed.value,
                                         local_offset.value),
                             file_size);
        if (auto fault = local_header_fault(fd, number, local_offset.value, file_size))
            return fault;
        at = extra_at + extra_length + comment_length;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> records_fault(int fd, std::uint64_t file_size)
{
    if (file_size < end_record_bytes)
        return std::nullopt;
    // The end record is last but for its comment, and the zip64 locator comes right before it.
    auto const tail_size = std::min(file_size, end_record_bytes + max_comment_bytes + locator_bytes);
    auto const tail_offset = file_size - tail_size;
    auto const tail = read_at(fd, tail_offset, tail_size);
    if (!tail)
        return std::nullopt;
    auto const end_at = std::string_view(*tail).rfind(end_signature, tail->size() - end_record_bytes);
    if (end_at == std::string_view::npos)
        return std::nullopt;

    std::string_view const end_record(tail->data() + end_at, end_record_bytes);
    Directory directory { number_at(end_record, 16, 4), number_at(end_record, 12, 4) };
    auto const entries = number_at(end_record, 10, 2);
    bool const zip64 = entries == 0xFFFF || directory.size == 0xFFFF'FFFF || directory.offset == 0xFFFF'FFFF;
    if (zip64 && end_at >= locator_bytes
        && std::string_view(*tail).substr(end_at - locator_bytes, locator_signature.size()) == locator_signature) {
        auto const record_offset = number_at(*tail, end_at - locator_bytes + 8, 8);
        if (lies_past(record_offset, zip64_end_bytes, file_size))
            return cut_short(fmt::format("its zip64 end record (at offset {})", record_offset), file_size);
        auto const record = read_at(fd, record_offset, zip64_end_bytes);
        if (!record || record->substr(0, zip64_end_signature.size()) != zip64_end_signature)
            return std::nullopt;
        directory = { number_at(*record, 48, 8), number_at(*record, 40, 8) };
    }
    if (lies_past(directory.offset, directory.size, file_size))
        return cut_short(
            fmt::format("its central directory ({} bytes at offset {})", directory.size, directory.offset), file_size);
    if (directory.size > max_walked_directory_bytes)
        return std::nullopt;
    auto const listed = read_at(fd, directory.offset, directory.size);
    if (!listed)
        return std::nullopt;
    return entry_fault(fd, *listed, file_size);
}

} // namespace orvane::zip::detail
