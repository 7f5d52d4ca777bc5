/*
 * Checks log analysis and log kind detection from the outside, by passing short texts built in
 * memory and comparing the returned fields. Most tests run a table of cases and add the case to
 * the failure trace, so a failing row can be told from its neighbours. Rule matching is also
 * compared with a slow, obvious search over generated texts. The remaining tests pin down evidence
 * lines, the order of findings, the summary, and the mods and versions read from the text.
 */
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/diagnostics/analysis.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace orvane::diagnostics;

namespace {

// Keeps the order of the findings, so comparing the result with a list checks which rules matched
// and how they were sorted in one step.
std::vector<std::string> codes_of(Analysis const& analysis)
{
    std::vector<std::string> codes;
    for (auto const& finding : analysis.findings)
        codes.push_back(finding.code);
    return codes;
}

// The pointer leads into `analysis.findings`, so the analysis must be a named object that outlives
// it; with a temporary it would dangle after the statement. A null result means the rule did not
// match.
Finding const* finding_with(Analysis const& analysis, std::string_view code)
{
    // The loop variable has to be a reference, since its address is returned.
    for (auto const& finding : analysis.findings)
        if (finding.code == code)
            return &finding;
    return nullptr;
}

std::string numbered_lines(std::string_view prefix, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += fmt::format("{}{}\n", prefix, i);
    return text;
}

} // namespace

// The whole list of codes is compared, so a sample line must match its own rule and no other.
TEST(AnalyzeLog, EachRuleMatchesItsNeedleInAnyCase)
{
    struct Case {
        std::string_view code;
        std::string_view line;
    };
    // A new rule needs a row here, and its line must avoid the needles of the other rules. The odd
    // capitals are deliberate: they differ from the lower-case needles and must come back
    // unchanged in the evidence.
    constexpr std::array<Case, 15> cases { {
        { "OUT_OF_MEMORY", "Caused by: JAVA.LANG.OUTOFMEMORYERROR: Java heap space" },
        { "JAVA_VERSION_MISMATCH", "java.lang.UnsupportedClassVersionError: net/example/Mod" },
        { "MISSING_DEPENDENCY", "Missing Or Unsupported MANDATORY Dependencies:" },
        { "MOD_INCOMPATIBILITY", "org.spongepowered.asm.mixin.transformer.throwables.MixinTransformerError: boom" },
        { "LOADER_MISMATCH", "java.lang.NoClassDefFoundError: net/minecraft/client/Main" },
        { "DUPLICATE_MODS", "Duplicate Mods Found: sodium" },
        { "INVALID_MOD_FILE", "java.util.zip.ZipException: Invalid LOC Header (bad signature)" },
        { "GRAPHICS_DRIVER", "GLFW Error 65542: WGL: The driver does not appear to support OpenGL" },
        { "NETWORK", "java.net.UnknownHostException: resources.download.minecraft.net" },
        { "AUTH_FAILURE", "Failed To Authenticate: 401 Unauthorized" },
        { "PORT_IN_USE", "**** FAILED TO BIND TO PORT!" },
        { "EULA_NOT_ACCEPTED", "You need to agree to the EULA in order to run the server." },
        { "SERVER_TICK_LAG", "Can't Keep Up! Is the server overloaded?" },
        { "WORLD_CORRUPTION", "Exception Reading Chunk [12, -4]" },
        { "MISSING_ASSET", "Could Not Find Asset minecraft/sounds/x.ogg" },
    } };
    for (auto const& [code, line] : cases) {
        SCOPED_TRACE(code);
        auto const analysis = analyze_log(fmt::format("first line\r\nsecond line\n{}", line));
        // Must be an ASSERT, because `front()` below is undefined on an empty list.
        ASSERT_EQ(codes_of(analysis), std::vector<std::string> { std::string(code) });
        auto const& finding = analysis.findings.front();
        // Nothing follows the matched line, so it is the only evidence.
        EXPECT_EQ(finding.evidence, (std::vector<EvidenceLine> { { std::string(line), 3 } }));
        EXPECT_FALSE(finding.title.empty());
        EXPECT_FALSE(finding.detail.empty());
        EXPECT_TRUE(finding.suggestion.has_value());
        // With a single finding and no suspected mods, the summary is the bare title.
        EXPECT_EQ(analysis.summary, finding.title);
    }
}

TEST(AnalyzeLog, TheEarliestLineOfAnyNeedleIsTheEvidence)
{
    // "Duplicate mod" on line 2 comes before "duplicate mods found" on line 3, though that needle is listed first.
    auto const analysis = analyze_log("start\n  DUPLICATE MODID sodium\nDuplicate mods found\n");
    ASSERT_EQ(codes_of(analysis), std::vector<std::string> { "DUPLICATE_MODS" });
    EXPECT_EQ(analysis.findings.front().evidence.front(), (EvidenceLine { "  DUPLICATE MODID sodium", 2 }));
}

// The rules are matched in one pass over the whole text; a plain search line by line and rule by rule is the
// reference. Texts are built from needle pieces, cut and recased, so prefixes, overlaps and line breaks inside a
// would-be needle all occur.
TEST(AnalyzeLog, MatchesWhatALineByLineSearchFinds)
{
    // Several pieces are halves of a needle: "out of mem" and "ory" match when adjacent, but not
    // with "\n" between them. Others, such as "watchdog", are complete on their own.
    constexpr std::array<std::string_view, 16> pieces {
        "out of mem", "ory", "duplicate mod", "s found", "\n", "\r\n", "connection re", "set", "watchdog", " ",
        "eula.tx", "t", "glfw error", "requires .* which is missing", "nvogl", "v",
    };
    // Each rule's reference needles, in table order, as the search below expects them.
    struct Reference {
        std::string_view code;
        std::vector<std::string_view> needles;
    };
    // Repeats the needles of the rules that these pieces can trigger. It is a copy kept by hand,
    // so changing one of these rules in the table means changing it here too. The needles must be
    // lower case, as they are searched for in lowered lines.
    std::vector<Reference> const references {
        { "OUT_OF_MEMORY", { "java.lang.outofmemoryerror", "out of memory", "insufficient memory for the java runtime",
                             "there is insufficient memory" } },
        { "MISSING_DEPENDENCY", { "missing or unsupported mandatory dependencies",
                                  "mod resolution encountered an incompatible mod set", "which is missing",
                                  "requires .* which is missing", "dependency resolution" } },
        { "DUPLICATE_MODS", { "duplicate mods found", "duplicate mod", "duplicate modid" } },
        { "GRAPHICS_DRIVER", { "exception_access_violation", "pixel format not accelerated", "glfw error",
                               "the driver does not appear to support opengl", "wglcreatecontext",
                               "failed to create window", "nvoglv", "exited with code -1073741819" } },
        { "NETWORK", { "unknownhostexception", "sockettimeoutexception", "connection reset", "failed to download",
                       "sslhandshakeexception", "connection refused" } },
        { "EULA_NOT_ACCEPTED", { "you need to agree to the eula", "eula.txt" } },
        { "SERVER_TICK_LAG", { "can't keep up", "a single server tick took", "running behind", "watchdog" } },
    };
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // may give other values in another implementation, so the texts are not the same everywhere.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Zero pieces is allowed, so the empty text is among the possible inputs.
        auto const count = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < count; ++i) {
            std::string piece(pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)]);
            // Each letter has about one chance in three of becoming upper case, which mixes cases
            // inside a needle instead of changing it as a whole.
            for (char& c : piece)
                if (c >= 'a' && c <= 'z' && random() % 3 == 0)
                    c = static_cast<char>(c - 'a' + 'A');
            text += piece;
        }
        SCOPED_TRACE(text);
        auto const lines = orvane::core::split_lines(text);
        auto const analysis = analyze_log(text);
        for (auto const& [code, needles] : references) {
            std::optional<std::uint64_t> expected;
            // Stops at the first line that holds a needle of the rule. Adding 1 turns the index
            // into the 1-based number that evidence uses.
            for (std::size_t index = 0; index < lines.size() && !expected; ++index) {
                auto const lowered = orvane::core::ascii_lowercase(lines[index]);
                for (auto const needle : needles)
                    if (lowered.find(needle) != std::string::npos)
                        expected = index + 1;
            }
            auto const* finding = finding_with(analysis, code);
            // Compares presence in both directions, so a missed match and a false one both fail.
            // It also ensures that `expected` has a value before it is read below.
            ASSERT_EQ(finding != nullptr, expected.has_value()) << code;
            if (finding) {
                EXPECT_EQ(finding->evidence.front().line_number, *expected) << code;
            }
        }
    }
}

TEST(DetectLogKind, MarkersDecideInTheirOrderAndCaseSensitively)
{
    struct Case {
        std::string_view text;
        LogKind kind;
    };
    // The marker tables decide, not the position in the text: a client line followed by a server
    // line is still a server log. The start-up phrase and the help hint may stand on different
    // lines, but "Done (" without the hint stays unknown. The last two rows show that, unlike the
    // rule needles, these markers must match in exact case.
    constexpr std::array<Case, 13> cases { {
        { "", LogKind::Unknown },
        { "---- Minecraft Crash Report ----\n[Server thread/INFO]", LogKind::CrashReport },
        { "---- Minecraft Server Crash Report ----", LogKind::CrashReport },
        { "#@!@# Game crashed! Crash report saved to: crash.txt", LogKind::CrashReport },
        { R"([Server thread/INFO]: Done (3.2s)! For help, type "help")", LogKind::ServerLog },
        { "Done (3.2s)!\nFor help, type \"help\"\n", LogKind::ServerLog },
        { "Done (3.2s)!", LogKind::Unknown },
        { "[Client thread/INFO]: a\n[Server thread/INFO]: b", LogKind::ServerLog },
        { "[Client thread/INFO]: Loading", LogKind::GameLog },
        { "Setting user: Steve", LogKind::GameLog },
        { "ModLauncher running: args", LogKind::GameLog },
        { "---- minecraft crash report ----", LogKind::Unknown },
        { "[server thread/info] setting user: x", LogKind::Unknown },
    } };
    for (auto const& [text, kind] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detect_log_kind(text), kind);
    }
}

TEST(AnalyzeLog, TextsWithoutFindingsSaySoForTheirKind)
{
    // An empty text has zero lines, not one empty line, and an absent version is nullopt rather
    // than an empty string.
    auto const empty = analyze_log("");
    EXPECT_EQ(empty.kind, LogKind::Unknown);
    EXPECT_TRUE(empty.findings.empty());
    EXPECT_EQ(empty.line_count, 0U);
    EXPECT_TRUE(empty.mod_list.empty());
    EXPECT_TRUE(empty.suspected_mods.empty());
    EXPECT_EQ(empty.mc_version, std::nullopt);
    EXPECT_EQ(empty.java_version, std::nullopt);
    EXPECT_EQ(empty.summary, "No known failure pattern matched this log.");

    // The blank third line counts, and the final line feed does not open a fifth, which gives 4.
    auto const report = analyze_log("---- Minecraft Crash Report ----\n// Oops.\n\nDescription: Ticking entity\n");
    EXPECT_EQ(report.kind, LogKind::CrashReport);
    EXPECT_EQ(report.line_count, 4U);
    // The crash report marker alone changes the wording, although no rule matched in either text.
    EXPECT_EQ(report.summary, "No known failure pattern matched this crash report. The raw text is shown below.");
}

TEST(AnalyzeLog, EvidenceTakesTheNextLineThenOnlyStackLines)
{
    struct Case {
        std::string_view after;
        std::vector<EvidenceLine> context;
    };
    // The line after the match is taken whatever it holds, even when empty. After that, only lines
    // starting with "at" or "Caused by:" behind their indentation continue the evidence, and the
    // first other line ends it: "plain" keeps "\tat z" out. The CR before a line feed is dropped.
    // The last row offers seven frames and expects six, the limit on context lines.
    std::vector<Case> const cases {
        { "Exception in thread \"main\"\n\tat a.b.C\n", { { "Exception in thread \"main\"", 2 }, { "\tat a.b.C", 3 } } },
        { "\n\tat a.b.C\n", { { "", 2 }, { "\tat a.b.C", 3 } } },
        { "first\nsecond\n", { { "first", 2 } } },
        { "", {} },
        { "next\n    Caused by: x\r\n  at y\nplain\n\tat z\n",
          { { "next", 2 }, { "    Caused by: x", 3 }, { "  at y", 4 } } },
        { "\tat f1\n\tat f2\n\tat f3\n\tat f4\n\tat f5\n\tat f6\n\tat f7\n",
          { { "\tat f1", 2 }, { "\tat f2", 3 }, { "\tat f3", 4 }, { "\tat f4", 5 }, { "\tat f5", 6 }, { "\tat f6", 7 } } },
    };
    constexpr std::string_view matched = "java.lang.OutOfMemoryError: Java heap space";
    for (auto const& [after, context] : cases) {
        SCOPED_TRACE(after);
        auto const analysis = analyze_log(fmt::format("{}\n{}", matched, after));
        ASSERT_EQ(analysis.findings.size(), 1U);
        std::vector<EvidenceLine> expected { { std::string(matched), 1 } };
        // The expected evidence is the matched line followed by its context, so the longest row
        // compares seven lines.
        expected.insert(expected.end(), context.begin(), context.end());
        EXPECT_EQ(analysis.findings.front().evidence, expected);
    }
}

TEST(AnalyzeLog, CriticalFindingsComeFirstAndNameTheBlamedMods)
{
    auto text = numbered_lines("filler ", 2);
    text += "[12:00] [Worker/WARN]: Connection reset by peer\n"; // line 3: a warning rule
    text += numbered_lines("more ", 86);
    text += "java.lang.OutOfMemoryError: Failed to download more heap\n"; // line 90: critical and a warning
    text += "Suspected Mods: Alpha (alpha), Beta (beta)\n";
    auto const analysis = analyze_log(text);
    EXPECT_EQ(codes_of(analysis), (std::vector<std::string> { "OUT_OF_MEMORY", "NETWORK" }));
    EXPECT_EQ(analysis.findings[0].severity, Severity::Critical);
    EXPECT_EQ(analysis.findings[0].evidence.front().line_number, 90U);
    EXPECT_EQ(analysis.findings[1].evidence.front().line_number, 3U);
    // The summary uses the title of the first finding only, then adds the suspects in the order
    // the log names them.
    EXPECT_EQ(analysis.summary, "The game ran out of memory Blamed mods: Alpha (alpha), Beta (beta).");

    // One line can hold the needles of two rules of one severity: both are found, in table order.
    auto const both = analyze_log("Failed to download asset: connection refused\n");
    EXPECT_EQ(codes_of(both), (std::vector<std::string> { "NETWORK", "MISSING_ASSET" }));
    // Both rules matched on the same line, so their evidence is equal even though different
    // needles hit.
    EXPECT_EQ(both.findings[0].evidence, both.findings[1].evidence);
}

// A Forge crash report names no suspect as "NONE": the summary must not blame a mod of that name.
TEST(AnalyzeLog, AForgeCrashReportWithoutSuspectsBlamesNoMod)
{
    // The raw string keeps tabs and quotes as a real report has them. It ends at the first closing
    // parenthesis followed by a double quote, so pasted text must not contain that pair; the
    // version range here is followed by a single quote.
    constexpr std::string_view report = R"(---- Minecraft Crash Report ----
// Who set us up the TNT?

Time: 2024-01-15 12:00:00
Description: Mod loading error has occurred

java.lang.Exception: Mod Loading has failed
	at net.minecraftforge.logging.CrashReportExtender.dumpModLoadingCrashReport(CrashReportExtender.java:60) ~[forge-1.20.1-47.2.0-universal.jar%23192!/:?] {re:classloading}

A detailed walkthrough of the error, its code path and all known details is as follows:
---------------------------------------------------------------------------------------

-- Head --
Thread: Render thread
Suspected Mods: NONE
Stacktrace:
	at net.minecraftforge.fml.ModLoader.gatherAndInitializeMods(ModLoader.java:161) ~[fmlcore-1.20.1-47.2.0.jar%23191!/:?] {}

-- Mod loading issue --
Details:
	Failure message: Missing or unsupported mandatory dependencies:
		Mod ID: 'jei', Requested by: 'examplemod', Expected range: '[15.2,)', Actual version: '[MISSING]'
)";
    auto const analysis = analyze_log(report);
    // Stops the test before `front()` would read an empty list.
    ASSERT_FALSE(analysis.findings.empty());
    EXPECT_EQ(analysis.findings.front().code, "MISSING_DEPENDENCY");
    EXPECT_TRUE(analysis.suspected_mods.empty());
    // The exact comparison proves that no "Blamed mods" part was added.
    EXPECT_EQ(analysis.summary, "A required mod dependency is missing");
}

TEST(AnalyzeLog, ReadsTheFirstModListSection)
{
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // Builds more entries than the list may hold and expects just the leading ones. This tests the
    // limit only while max_listed_mods is below 600; from there on, all entries would be expected.
    std::string many = "Mod List:\n";
    std::vector<std::string> first_names;
    for (int i = 0; i < 600; ++i) {
        many += fmt::format("\tmod{}.jar |Mod {}\n", i, i);
        if (first_names.size() < max_listed_mods)
            first_names.push_back(fmt::format("mod{}.jar", i));
    }
    // A name ends at the first white space, Unicode spaces included, and leading dashes are
    // removed. The Minecraft entry and repeated names are left out. Blank lines directly under the
    // heading are skipped, but after an entry a blank or unindented line ends the list, so
    // "lithium" and "bar.jar" are not read. A second heading right after the entries continues it,
    // as "second.jar" shows. Indented lines without a heading before them do not count.
    std::vector<Case> const cases {
        { "Mod List:\n\tfoo-1.0.jar |Foo |foo |1.0\n\tMinecraft |Minecraft |minecraft |1.20.1\n", { "foo-1.0.jar" } },
        { "Mod List:\n\tfoo.jar\nnot indented\n\tbar.jar\n", { "foo.jar" } },
        { "  MODS:\n\n  - fabric-api 0.92\n  --  sodium\n  - fabric-api again\n\n  lithium\n",
          { "fabric-api", "sodium" } },
        { "-- Mods --\n  \u00a0a\u3000b\n\tc d\n", { "a", "c" } },
        { "\tloose.jar\nMods:\n\tlisted.jar\nMod List:\n\tsecond.jar\n", { "listed.jar", "second.jar" } },
        { "no list here\n\tindented.jar\n", {} },
        { many, first_names },
    };
    for (auto const& [text, names] : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(analyze_log(text).mod_list, names);
    }
}

TEST(AnalyzeLog, ReadsTheFirstSuspectedModsLine)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> names;
    };
    // "None" is dropped entry by entry in any case, so a real name beside it survives. Empty
    // entries vanish, but repeated names stay, unlike in the mod list. The second word of the
    // label may start with either case, while an all lower-case label is not recognised. Only the
    // first such line is read.
    std::vector<Case> const cases {
        { "Suspected Mods: None", {} },
        { "Suspected Mods: NONE", {} },
        { "Suspected mods: none, alpha, nOnE", { "alpha" } },
        { "\tSuspected mods: alpha, , beta,None, alpha", { "alpha", "beta", "alpha" } },
        { "Suspected Mods: Sodium (sodium)\nSuspected Mods: other", { "Sodium (sodium)" } },
        { "suspected mods: lower", {} },
        { "Suspected Mods:", {} },
    };
    for (auto const& [text, names] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(analyze_log(text).suspected_mods, names);
    }
}

TEST(AnalyzeLog, FindsTheVersions)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> minecraft;
        std::optional<std::string> java;
    };
    // A labelled Minecraft version wins over a later launch line, and a label with no value, or
    // only equals signs, lets the search go on. "20" without a dot is no version. The Java value
    // runs to the end of its line and is trimmed, so it may hold more than a number. "java.version
    // = " gives an empty string, not nullopt, whereas "=21" without the space is not recognised at
    // all.
    std::vector<Case> const cases {
        { "\tMinecraft Version: 1.20.1\nLaunching Minecraft 1.19.2", "1.20.1", std::nullopt },
        { "Launching Minecraft 1.20.1, Fabric", "1.20.1", std::nullopt },
        { "Minecraft 20 is here", std::nullopt, std::nullopt },
        { "--fml.mcVersion 1.20.1", "1.20.1", std::nullopt },
        { "--fml.mcVersion=1.18.2", "1.18.2", std::nullopt },
        { "Minecraft Version:\nMinecraft Version: = 1.16.5", "1.16.5", std::nullopt },
        { "Minecraft Version: ==\nMinecraft 1.12.2 ready", "1.12.2", std::nullopt },
        { "Java Version: 17.0.8, Eclipse Adoptium\njava.version = 21", std::nullopt, "17.0.8, Eclipse Adoptium" },
        { "Java Version:\n  java.version = 21.0.1  ", std::nullopt, "21.0.1" },
        { "java.version = ", std::nullopt, "" },
        { "java.version =21", std::nullopt, std::nullopt },
    };
    for (auto const& [text, minecraft, java] : cases) {
        SCOPED_TRACE(text);
        auto const analysis = analyze_log(text);
        // Comparing the optionals themselves tells an absent version from an empty one, which the
        // "java.version = " row depends on for Java.
        EXPECT_EQ(analysis.mc_version, minecraft);
        EXPECT_EQ(analysis.java_version, java);
    }
}
