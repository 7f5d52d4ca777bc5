/*
 * Copies one regular file and judges it by digest in the same pass, so the source is opened and
 * read once. Each block goes through the digest and then to the writer. The verdict is the last
 * step of the callback handed to the atomic replacement, so a mismatch comes back as that
 * callback's failure.
 */
#include <orvane/core/verified_copy.hpp>

#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>

#include <utility>

namespace orvane::core {

Status copy_verified_file(std::filesystem::path const& source, std::filesystem::path const& dest, DigestKind kind,
                          std::string_view expected)
{
    auto const opened = ORVANE_TRY(open_regular_file(source));
    auto digest = ORVANE_TRY(DigestStream::start(kind));
    // The digest is taken of the bytes as they are copied, so what lands is what was checked.
    return replace_file_atomically(dest, document_mode, Privacy::Ordinary,
                                   [&](int fd, std::filesystem::path const& temporary) -> Status {
                                       FdWriter writer(fd, temporary);
                                       ORVANE_TRY(read_blocks(opened.fd.get(), source, [&](std::string_view block) {
                                           // An error from the digest skips the write of that
                                           // block.
                                           return digest.add(block).and_then([&] { return writer.write(block); });
                                       }));
                                       // Can only be asked once the last block is in.
                                       return digest.verify(source, expected);
                                   })
        .map_error([](ReplaceFailure failure) { return std::move(failure.error); });
}

} // namespace orvane::core
