/*
 * Drives the diagnostics_analyze command through a real dispatcher, from argument JSON to the
 * exact answer JSON or rejection. The fixture builds the application state first and then
 * registers the command bodies with a tiny file limit, so a 65-byte file is already too large.
 * Tests either hand in raw JSON or build it from an optional text and path, planting files in the
 * test's own folder. Together they pin which input wins, how lines are counted, the order of the
 * answer's keys and the wording of errors.
 */
#include "command_calls.hpp"
#include "commands/diagnostics/diagnostics_commands.hpp"
#include "recording_sink.hpp"
#include "state_fixture.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;

namespace {

// Small enough that an oversized file is cheap to plant, yet above the 37 bytes of latest.log,
// which must still be read. The size rejection quotes this number, so changing it means changing
// the expected message.
constexpr std::size_t test_file_limit = 64;

class DiagnosticsCommands : public launcher::testing::StateFixture, public launcher::testing::CommandCalls {
    // The bases are constructed before the dispatcher member, so this may be called only once the
    // fixture is complete.
    CommandDispatcher& command_dispatcher() override { return dispatcher; }

protected:
    void SetUp() override
    {
        // A failed build is fatal here, so the bodies are not registered on a null state and
        // googletest skips the test itself.
        state = build();
        ASSERT_TRUE(state);
        register_diagnostics_commands(dispatcher, state, test_file_limit);
    }

    // A file of the test's folder holding `bytes`.
    fs::path planted(std::string const& name, std::string const& bytes)
    {
        auto const file = m_dir.path() / name;
        EXPECT_TRUE(core::write_file_bytes(file, bytes));
        return file;
    }

    // Declaration order matters: the emitter is built from the sink, and the dispatcher from the
    // emitter.
    launcher::testing::NullSink sink;
    EventEmitter events { sink };
    CommandDispatcher dispatcher { m_runtime, events };
    std::shared_ptr<AppState> state;
};

// An absent value leaves its key out altogether instead of writing null; the explicit nulls are
// covered by raw JSON in the first test. Going through the writer also escapes newlines in the
// text and special characters in the path.
std::string arguments(std::optional<std::string> const& text, std::optional<fs::path> const& path)
{
    json::Writer writer;
    writer.begin_object();
    if (text) {
        writer.key("text");
        writer.string(*text);
    }
    if (path) {
        writer.key("path");
        writer.string(path->string());
    }
    writer.end_object();
    return writer.take();
}

} // namespace

TEST_F(DiagnosticsCommands, AsksForInputWhenTheTextIsBlankAndNoPathIsGiven)
{
    // Three ways of giving nothing: keys missing, keys null, and text of whitespace only. The \n
    // and \t stand in a raw string, so it is the JSON decoder that turns them into a newline and a
    // tab.
    for (std::string const args : { R"({})", R"({"text":null,"path":null})", R"({"text":"  \n\t "})" }) {
        SCOPED_TRACE(args);
        EXPECT_EQ(rejected("diagnostics_analyze", args),
                  (CommandError { "no_input", "Paste a crash report or choose a log file first.", std::nullopt }));
    }
}

TEST_F(DiagnosticsCommands, AnalysesPastedTextAsGivenBeforeAnyFile)
{
    // The missing file is never touched: the text wins, and its leading blank lines count.
    auto const analysis = resolved<diagnostics::Analysis>(
        "diagnostics_analyze", arguments("\n\n**** FAILED TO BIND TO PORT!\n", m_dir.path() / "missing.log"));
    ASSERT_EQ(analysis.findings.size(), 1U);
    EXPECT_EQ(analysis.findings.front().code, "PORT_IN_USE");
    EXPECT_EQ(analysis.findings.front().evidence.front().line_number, 3U);
    EXPECT_EQ(analysis.line_count, 3U);

    // A blank text leaves the choice to the file.
    auto const file = planted("latest.log", "[Server thread/INFO]: Can't keep up!\n");
    auto const from_file = resolved<diagnostics::Analysis>("diagnostics_analyze", arguments("   ", file));
    EXPECT_EQ(from_file.kind, diagnostics::LogKind::ServerLog);
    ASSERT_EQ(from_file.findings.size(), 1U);
    EXPECT_EQ(from_file.findings.front().code, "SERVER_TICK_LAG");
}

TEST_F(DiagnosticsCommands, AnswersTheAnalysisWithEveryKeyInOrder)
{
    // Compared as whole text, so a reordered key fails the test, and so does an unknown version
    // left out instead of written as null.
    auto const plain = call("diagnostics_analyze", R"({"text":"hello"})");
    EXPECT_TRUE(plain.resolved);
    EXPECT_EQ(plain.json, R"({"kind":"unknown","findings":[],"summary":"No known failure pattern matched this log.",)"
                          R"("lineCount":1,"modList":[],"suspectedMods":[],"mcVersion":null,"javaVersion":null})");

    auto const found = call("diagnostics_analyze",
                            arguments("Minecraft Version: 1.20.1\n[Server thread/INFO]: eula.txt is missing\n",
                                      std::nullopt));
    EXPECT_TRUE(found.resolved);
    EXPECT_EQ(found.json,
              R"({"kind":"serverlog","findings":[{"code":"EULA_NOT_ACCEPTED",)"
              R"("title":"The server EULA has not been accepted",)"
              R"("detail":"Minecraft servers refuse to start until eula=true is written to eula.txt.",)"
              R"("severity":"warning",)"
              R"("suggestion":"Open the server folder, read eula.txt, and set eula=true if you accept Mojang's EULA.",)"
              R"("evidence":[{"lineNumber":2,"text":"[Server thread/INFO]: eula.txt is missing"}]}],)"
              R"("summary":"The server EULA has not been accepted","lineCount":2,"modList":[],"suspectedMods":[],)"
              R"("mcVersion":"1.20.1","javaVersion":null})");
}

TEST_F(DiagnosticsCommands, ReportsFilesItCannotReadWithTheirPath)
{
    auto const missing = m_dir.path() / "missing.log";
    // The length is passed because the bytes contain zeros; without it the string would end after
    // three. At 8 bytes the file is well under the limit, so its content and not its size causes
    // the rejection.
    auto const gzip = planted("crash.txt.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
    auto const large = planted("large.log", std::string(test_file_limit + 1, 'x'));
    struct Case {
        fs::path path;
        CommandError error;
    };
    std::vector<Case> const cases {
        { missing, { "io", "i/o error at " + missing.string() + ": No such file or directory", std::nullopt } },
        { gzip,
          { "io", "i/o error at " + gzip.string() + ": the file is gzip-compressed; unpack it first and choose the log inside",
            std::nullopt } },
        { large,
          { "invalid_input",
            "invalid input: " + large.string() + " is larger than 64 bytes, the most a log analysis reads; paste the part around the crash instead",
            std::nullopt } },
    };
    for (auto const& [path, error] : cases) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(rejected("diagnostics_analyze", arguments(std::nullopt, path)), error);
    }
}
