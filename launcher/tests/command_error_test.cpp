/*
 * Pins the error format that commands answer with: the code, the message, the optional detail and
 * the optional values. Core errors are converted first and then serialised, while the other
 * constructors build a command error directly. The expected strings are compared in full, so a
 * change in wording, key order or escaping fails here.
 */
#include "bridge/command_error.hpp"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::launcher;
using core::CoreError;

TEST(CommandErrorFromCore, EveryKindMapsToItsCodeAndMessage)
{
    struct Case {
        CoreError error;
        std::string_view code;
        std::string_view message;
    };
    // Each message is a prefix for the kind followed by the text the error was made with. Two rows
    // differ: cancelled takes no text, and other passes its text through without a prefix. The io
    // row joins the path with the system's wording for the error code.
    Case const cases[] = {
        { CoreError::unsupported("x"), "unsupported", "unsupported on this platform: x" },
        { CoreError::invalid_input("bad"), "invalid_input", "invalid input: bad" },
        { CoreError::path_traversal("../a"), "path_traversal", "path escapes its managed directory: ../a" },
        { CoreError::not_found("instance a"), "not_found", "not found: instance a" },
        { CoreError::already_exists("b"), "already_exists", "already exists: b" },
        { CoreError::io("/d/f", std::make_error_code(std::errc::no_such_file_or_directory)), "io",
          "i/o error at /d/f: No such file or directory" },
        { CoreError::json("eof"), "json", "invalid JSON: eof" },
        { CoreError::http("timed out"), "http", "network error: timed out" },
        { CoreError::database("locked"), "database", "database error: locked" },
        { CoreError::process("spawn"), "process", "process error: spawn" },
        { CoreError::auth("denied"), "auth", "authentication failed: denied" },
        { CoreError::cancelled(), "cancelled", "operation cancelled" },
        { CoreError::other("plain text"), "other", "plain text" },
    };
    for (auto const& c : cases) {
        // Names the failing kind, as the checks below are the same for each row.
        SCOPED_TRACE(c.code);
        auto const converted = command_error_from_core(c.error);
        EXPECT_EQ(converted.code, c.code);
        EXPECT_EQ(converted.message, c.message);
        EXPECT_EQ(converted.detail, std::nullopt);
    }
    // A missing detail is written as null and the key stays, unlike values, which is left out when
    // absent.
    EXPECT_EQ(serialize_command_error(command_error_from_core(CoreError::cancelled())),
              R"({"code":"cancelled","message":"operation cancelled","detail":null})");
}

TEST(CommandErrorFromCore, HttpStatusAndIntegrityCarryADetail)
{
    auto const status = command_error_from_core(CoreError::http_status("https://h.example/x", 404));
    // A status answer has its own code, apart from the plain http used for network failures such
    // as a timeout.
    EXPECT_EQ(status.code, "http_status");
    EXPECT_EQ(status.message, "HTTP 404 from https://h.example/x");
    // The detail starts with the bare number, without the HTTP that opens the message.
    EXPECT_EQ(status.detail, "404 from https://h.example/x");

    auto const sha1 = command_error_from_core(CoreError::integrity("/d/a.jar", core::DigestKind::Sha1, "aa", "bb"));
    EXPECT_EQ(sha1.code, "integrity");
    EXPECT_EQ(sha1.message, "integrity check failed for /d/a.jar: expected sha1 aa, got bb");
    // The detail spreads over three lines what the message says in one, and labels both digests
    // with their kind.
    EXPECT_EQ(sha1.detail, "file: /d/a.jar\nexpected sha1: aa\nactual sha1: bb");

    // The detail names the digest that was compared, not always SHA-1.
    auto const sha256 = command_error_from_core(CoreError::integrity("/d/j.tar.gz", core::DigestKind::Sha256, "cc", "dd"));
    EXPECT_EQ(sha256.detail, "file: /d/j.tar.gz\nexpected sha256: cc\nactual sha256: dd");
    // In these raw strings \n is a backslash and an n: line breaks in the detail must be escaped
    // to keep the JSON valid.
    EXPECT_EQ(serialize_command_error(sha256),
              R"({"code":"integrity","message":"integrity check failed for /d/j.tar.gz: expected sha256 cc, got dd",)"
              R"("detail":"file: /d/j.tar.gz\nexpected sha256: cc\nactual sha256: dd"})");
}

TEST(CommandError, ConstructorsAndSerialisedForm)
{
    EXPECT_EQ(serialize_command_error(command_error("instance_running", "close the game before deleting this instance")),
              R"({"code":"instance_running","message":"close the game before deleting this instance","detail":null})");
    // Produces the same shape as command_error above, again with a null detail.
    EXPECT_EQ(serialize_command_error(command_error_msg("port_in_use", "another server already uses port 25565")),
              R"({"code":"port_in_use","message":"another server already uses port 25565","detail":null})");
    // The quotes around feed must come out escaped, or they would end the JSON string early.
    EXPECT_EQ(serialize_command_error(command_error_with_detail("update_download_failed",
                                                                "Could not download or verify the update",
                                                                "HTTP 500 from \"feed\"")),
              R"({"code":"update_download_failed","message":"Could not download or verify the update",)"
              R"("detail":"HTTP 500 from \"feed\""})");
    // Values the page words the code with follow, in name order; without them the key is left out.
    CommandError const worded { "delete_under_way", "this instance is being removed already", std::nullopt,
                                std::map<std::string, std::string, std::less<>> { { "name", "A" }, { "id", "a-1" } } };
    // The map was given name first, yet id is written first because std::map iterates in key
    // order, which keeps the output stable however the values were added.
    EXPECT_EQ(serialize_command_error(worded),
              R"({"code":"delete_under_way","message":"this instance is being removed already","detail":null,)"
              R"("values":{"id":"a-1","name":"A"}})");
}
