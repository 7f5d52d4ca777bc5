#include <orvane/net/download.hpp>

#include "engine.hpp"
#include "part_lock.hpp"
#include "request.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/path_locks.hpp>

#include <fmt/format.h>

#include <charconv>
#include <utility>
#include <vector>

namespace orvane::net {

namespace {

namespace fs = std::filesystem;

constexpr int download_attempts = 3;

// One writer per destination file in this process: two downloads of one file would otherwise write one `.part`
// at once and interleave their bytes. Writers in other processes are kept off by the `.part`'s own lock.
core::PathLocks& destination_locks()
{
    static core::PathLocks locks;
    return locks;
}

// The first byte position of "bytes FIRST-LAST/LENGTH"; nullopt for any other form.
std::optional<std::uint64_t> content_range_start(std::optional<std::string> const& header)
{
    constexpr std::string_view unit = "bytes ";
    if (!header || !header->starts_with(unit))
        return std::nullopt;
    auto const* begin = header->data() + unit.size();
    auto const* end = header->data() + header->size();
    std::uint64_t first = 0;
    auto const [next, error] = std::from_chars(begin, end, first);
    if (error != std::errc() || next == begin || next == end || *next != '-')
        return std::nullopt;
    return first;
}

// The item's published digests, following the body as it is written, so the finished `.part` is never read again.
class BodyCheck {
public:
    [[nodiscard]] static Result<BodyCheck> start(DownloadItem const& item)
    {
        BodyCheck check;
        auto const expect = [&](core::DigestKind kind, std::optional<std::string> const& digest) -> Status {
            if (digest)
                check.m_digests.push_back({ ORVANE_TRY(core::DigestStream::start(kind)), *digest });
            return {};
        };
        ORVANE_TRY(expect(core::DigestKind::Sha1, item.sha1));
        ORVANE_TRY(expect(core::DigestKind::Sha256, item.sha256));
        ORVANE_TRY(expect(core::DigestKind::Sha512, item.sha512));
        return check;
    }

    [[nodiscard]] Status add(std::string_view bytes)
    {
        for (auto& digest : m_digests)
            ORVANE_TRY(digest.stream.add(bytes));
        return {};
    }

    // The rest of an open file, read once whatever the number of digests.
    [[nodiscard]] Status add_open_file(int fd, fs::path const& file)
    {
        return core::read_blocks(fd, file, [this](std::string_view block) { return add(block); });
    }

    // A whole file: a download in place.
    [[nodiscard]] Status add_file(fs::path const& file)
    {
        auto const opened = ORVANE_TRY(core::open_regular_file(file));
        return add_open_file(opened.fd.get(), file);
    }

    // SHA-1 first, then SHA-256, then SHA-512: the first mismatch names `file`. Spends the check.
    [[nodiscard]] Status verify(fs::path const& file)
    {
        for (auto& digest : m_digests)
            ORVANE_TRY(digest.stream.verify(file, digest.expected));
        return {};
    }

private:
    struct Expected {
        core::DigestStream stream;
        std::string_view expected; // The item's, which outlives the check.
    };
    std::vector<Expected> m_digests;
};

struct Attempt {
    HttpClient const& client;
    DownloadItem const& item;
    Url const& address;
    std::string const& url; // As the caller gave it, for the error texts.
    fs::path const& part;
    ProgressSink const& progress;
    std::stop_token const& stop;
    DownloadRefusal& refusal; // Set where a refusal is told apart from other failures.
    std::shared_ptr<StallBudget> const& stall_budget; // Shared by the attempts.
};

void report(ProgressSink const& progress, std::uint64_t done, std::optional<std::uint64_t> total)
{
    if (progress)
        progress(done, total);
}

core::CoreError larger_than_published(Attempt const& attempt, PartLock& held)
{
    held.remove();
    attempt.refusal = DownloadRefusal::LargerThanPublished;
    return core::CoreError::invalid_input(fmt::format("{}: the server sent more than the {} bytes published for it",
                                                      attempt.url, *attempt.item.size));
}

// The body of one answer into the `.part` file; Cancelled and read failures keep what was written.
Status write_body(Attempt const& attempt, PartLock& held, Exchange& exchange, BodyCheck& check, std::uint64_t count,
                  std::optional<std::uint64_t> total)
{
    report(attempt.progress, count, total);
    auto const& size = attempt.item.size;
    for (;;) {
        auto chunk = exchange.next_chunk(attempt.stop);
        if (!chunk) {
            if (chunk.error().kind() == core::ErrorKind::Cancelled)
                return fail(std::move(chunk).error());
            return fail(core::CoreError::http(fmt::format("{}: {}", attempt.url, chunk.error().text())));
        }
        if (!*chunk)
            return {};
        // An endless or padded body stops here rather than filling the disk; no digest could match it anyway.
        if (size && count + (*chunk)->size() > *size)
            return fail(larger_than_published(attempt, held));
        ORVANE_TRY(held.write_at(count, **chunk));
        ORVANE_TRY(check.add(**chunk));
        count += (*chunk)->size();
        report(attempt.progress, count, total);
    }
}

// The body into the held `.part`, resuming after its first `offset` bytes when there are any.
Status fetch_into_part(Attempt const& attempt, PartLock& held, std::uint64_t offset)
{
    auto response = ORVANE_TRY(open_response(attempt.client, attempt.address,
                                             offset > 0 ? std::optional(offset) : std::nullopt, attempt.stop,
                                             std::nullopt, attempt.stall_budget));
    auto const& head = response.head;
    if (head.status == 416) {
        response.exchange.discard();
        held.remove();
        return fail(core::CoreError::http(
            fmt::format("{}: server rejected the resume range, restarting", attempt.url)));
    }
    if (head.status < 200 || head.status > 299) {
        response.exchange.discard();
        return fail(core::CoreError::http_status(attempt.url, head.status));
    }
    bool appending = false;
    std::uint64_t count = 0;
    if (head.status == 206) {
        // Appending a range that starts anywhere else would splice two different parts of the file together.
        if (content_range_start(head.content_range) != offset) {
            response.exchange.discard();
            held.remove();
            return fail(core::CoreError::http(fmt::format(
                "{}: server answered a range that does not start at byte {}, restarting", attempt.url, offset)));
        }
        appending = offset > 0;
        count = offset;
    }
    std::optional<std::uint64_t> total;
    if (head.content_length)
        total = *head.content_length + count;
    if (total && attempt.item.size && *total > *attempt.item.size) {
        response.exchange.discard();
        return fail(larger_than_published(attempt, held));
    }
    auto check = ORVANE_TRY(BodyCheck::start(attempt.item));
    if (appending)
        ORVANE_TRY(check.add_open_file(held.fd(), attempt.part));
    else if (offset > 0)
        ORVANE_TRY(held.truncate()); // The whole file came instead of the range. A new file is never truncated.
    ORVANE_TRY(write_body(attempt, held, response.exchange, check, count, total));
    if (auto verified = check.verify(attempt.part); !verified) {
        // Bytes another program left in the `.part` fail the digest of a resume: the file is fetched once more from
        // its start before the mismatch counts.
        if (appending) {
            ORVANE_TRY(held.truncate());
            return fetch_into_part(attempt, held, 0);
        }
        // A mismatch of a whole body is final: the same server would send the same bytes again.
        held.remove();
        return verified;
    }
    return {};
}

bool has_digest(DownloadItem const& item)
{
    return item.sha1 || item.sha256 || item.sha512;
}

} // namespace

Downloader::Downloader(HttpClient client, std::stop_source cancel)
    : m_client(std::move(client))
    , m_cancel(std::move(cancel))
{
}

fs::path part_path(fs::path const& dest)
{
    auto name = dest.filename();
    if (name.empty())
        return dest.parent_path() / "download.part";
    name += ".part";
    return dest.parent_path() / name;
}

Status verify_download(DownloadItem const& item, fs::path const& file)
{
    if (!has_digest(item))
        return {};
    // Every digest from one read of the file.
    auto check = ORVANE_TRY(BodyCheck::start(item));
    ORVANE_TRY(check.add_file(file));
    return check.verify(file);
}

std::optional<std::uint64_t> verified_in_place(DownloadItem const& item)
{
    if (!has_digest(item))
        return std::nullopt;
    // Opened first and measured through the open file: an install checks thousands of files this way, and a
    // look-up by name before the open cost a second walk of the path for each.
    auto const file = core::open_regular_file(item.dest);
    if (!file)
        return std::nullopt;
    auto check = BodyCheck::start(item);
    if (!check || !check->add_open_file(file->fd.get(), item.dest) || !check->verify(item.dest))
        return std::nullopt;
    return file->size;
}

namespace {

Status download_into(Downloader const& downloader, DownloadItem const& item, ProgressSink const& progress,
                     DownloadRefusal& refusal)
{
    auto const stop = downloader.stop_token();
    auto const& client = downloader.client();
    auto const lock = ORVANE_TRY(destination_locks().acquire(item.dest, stop));

    if (auto const size = verified_in_place(item)) {
        report(progress, *size, *size);
        return {};
    }
    // Checked before anything touches the disk, so a refused source leaves no trace.
    auto const address = ORVANE_TRY(download_request(client, item.url));

    auto const part = part_path(item.dest);
    auto const& options = client.engine().options;
    auto const stall_budget = std::make_shared<StallBudget>(options.timings.download_stall_budget);
    Attempt const attempt { client, item, address, item.url, part, progress, stop, refusal, stall_budget };
    auto const wait_step = options.timings.download_retry_wait;
    std::optional<core::CoreError> last_failure;
    bool fetched_after_swap = false;
    for (int index = 0; index < download_attempts;) {
        if (stop.stop_requested())
            return fail(core::CoreError::cancelled());
        // Another process writing this file is waited for while its `.part` grows, within this download's stall
        // budget, and its progress is reported as this file's.
        auto held = ORVANE_TRY(PartLock::take(
            part, PartWait { stall_budget->remaining(), stop, [&](std::uint64_t size) { report(progress, size, {}); } }));
        if (options.on_part_held)
            options.on_part_held(part);
        if (held.waited() == PartWaited::Yes) {
            if (auto const size = verified_in_place(item)) {
                report(progress, *size, *size);
                return {};
            }
        }
        auto fetched = fetch_into_part(attempt, held, held.size_when_taken());
        if (fetched) {
            if (options.on_part_written)
                options.on_part_written(part);
            auto renamed = held.rename_to(item.dest);
            if (renamed)
                return {};
            // Another program's file took the `.part`'s place just before the rename and was removed from the final
            // name again: the file is fetched afresh, once, before the swap counts as the answer.
            if (renamed.error().fault == core::HeldRenameFault::Replaced && !std::exchange(fetched_after_swap, true))
                continue;
            return fail(std::move(renamed).error().error);
        }
        auto failure = std::move(fetched).error();
        // A stall that used up the budget is final: asking again would hold the caller another window.
        if (failure.kind() == core::ErrorKind::Cancelled || !is_retryable(failure) || stall_budget->spent())
            return fail(std::move(failure));
        if (!pause_before_retry(client, item.url, index, wait_step * (index + 1), failure, stop))
            return fail(core::CoreError::cancelled());
        last_failure = std::move(failure);
        ++index;
    }
    if (last_failure)
        return fail(std::move(*last_failure));
    return fail(core::CoreError::http("download failed"));
}

} // namespace

Status download_file(Downloader const& downloader, DownloadItem const& item, ProgressSink const& progress)
{
    DownloadRefusal ignored = DownloadRefusal::None;
    return download_into(downloader, item, progress, ignored);
}

tl::expected<void, DownloadFailure> download_file_or_refusal(Downloader const& downloader, DownloadItem const& item,
                                                             ProgressSink const& progress)
{
    DownloadRefusal refusal = DownloadRefusal::None;
    auto done = download_into(downloader, item, progress, refusal);
    if (!done)
        return tl::unexpected(DownloadFailure { std::move(done).error(), refusal });
    return {};
}

} // namespace orvane::net
