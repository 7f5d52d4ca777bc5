// The front end reads these texts: key order, null for every empty optional and the enumerated words are the
// contract, so each record is compared with its whole compact JSON.
#include "bridge/command_error.hpp"
#include "bridge/records/accounts.hpp"
#include "bridge/records/archive_summary.hpp"
#include "bridge/records/assistant.hpp"
#include "bridge/records/bedrock.hpp"
#include "bridge/records/deleted_instance.hpp"
#include "bridge/records/events.hpp"
#include "bridge/records/games.hpp"
#include "bridge/records/garden.hpp"
#include "bridge/records/mods.hpp"
#include "bridge/records/servers.hpp"
#include "bridge/records/settings.hpp"
#include "bridge/records/system.hpp"
#include "bridge/records/tool_call.hpp"
#include "bridge/records/updates.hpp"

#include <orvane/db/activity.hpp>
#include <orvane/diagnostics/analysis_json.hpp>
#include <orvane/db/download_tasks.hpp>
#include <orvane/db/update_history.hpp>
#include <orvane/minecraft/archive_manifest.hpp>
#include <orvane/minecraft/instance_config.hpp>
#include <orvane/minecraft/instances.hpp>
#include <orvane/minecraft/loader_sources.hpp>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::launcher;

namespace {

// An instance with its optionals empty, for tests to copy and alter. The values stop at `running`,
// the last `false`; `runsElsewhere`, `deleting` and `linkedTo` keep their defaults. The
// initialisers are positional, so a member added in the middle shifts what follows.
minecraft::Instance sample_instance()
{
    return { "pack-1a2b3c4d", "Pack", "1.21.1", "neoforge", std::nullopt, 4096, std::nullopt,
             { "-XX:+UseG1GC" }, 0, std::nullopt, "2025-03-01T14:05:09Z", "/data/instances/pack-1a2b3c4d", "",
             false, false };
}

// Cores and memory sizes are four different numbers, so two swapped fields would show in the JSON.
// Both the full system answer and the later details event are built from it.
HardwareInfo sample_hardware()
{
    return { "linux", "6.1.0", "x86_64", "CPU", 8, 16, 32000, 20000, std::nullopt };
}

// The major version is a number of its own beside the full version text; the record does not
// derive one from the other.
JavaRuntime sample_java()
{
    return { "/usr/bin/java", "17.0.9", 17, "Debian", "x86_64", "path" };
}

} // namespace

// The first text pins the full key order of an instance. Later checks change one copy at a time,
// so a difference points at the field that was changed.
TEST(CrossingRecords, GamesAndInstances)
{
    auto instance = sample_instance();
    EXPECT_EQ(json::to_json(instance),
              R"({"id":"pack-1a2b3c4d","name":"Pack","mcVersion":"1.21.1","loader":"neoforge","loaderVersion":null,)"
              R"("memoryMb":4096,"javaPath":null,"jvmArgs":["-XX:+UseG1GC"],"playtimeSeconds":0,"lastPlayedAt":null,)"
              R"("createdAt":"2025-03-01T14:05:09Z","dir":"/data/instances/pack-1a2b3c4d","notes":"","ready":false,)"
              R"("running":false,"runsElsewhere":false,"deleting":false})");
    // Only an instance whose folder is a link says where its files are.
    auto linked = instance;
    linked.linked_to = "/mnt/big/pack";
    // `linkedTo` is the one key here that is left out when empty instead of being written as null.
    // It comes last, so comparing the end of the text is enough to show that it follows
    // `deleting`.
    EXPECT_TRUE(json::to_json(linked).ends_with(R"("running":false,"runsElsewhere":false,"deleting":false,"linkedTo":"/mnt/big/pack"})"));
    instance.jvm_args.clear();
    instance.loader = "vanilla";
    instance.java_path = "/opt/jdk/bin/java";
    // The whole instance is nested under its own key, with `needsInstall` beside it and not inside
    // it. An emptied argument list is written as `[]`, not null, and the Java path now appears as
    // text.
    EXPECT_EQ(json::to_json(minecraft::CreatedInstance { instance, true }),
              R"({"instance":{"id":"pack-1a2b3c4d","name":"Pack","mcVersion":"1.21.1","loader":"vanilla",)"
              R"("loaderVersion":null,"memoryMb":4096,"javaPath":"/opt/jdk/bin/java","jvmArgs":[],"playtimeSeconds":0,)"
              R"("lastPlayedAt":null,"createdAt":"2025-03-01T14:05:09Z","dir":"/data/instances/pack-1a2b3c4d",)"
              R"("notes":"","ready":false,"running":false,"runsElsewhere":false,"deleting":false},"needsInstall":true})");
    // Unlike in an instance, an empty `linkedTo` is written as null here, so both keys are present
    // whether or not there was a backup or a link.
    EXPECT_EQ(json::to_json(DeletedInstance {}), R"({"backupPath":null,"linkedTo":null})");
    EXPECT_EQ(json::to_json(DeletedInstance { "/data/backups/instances/Far-20250301T140509", "/mnt/big/far" }),
              R"({"backupPath":"/data/backups/instances/Far-20250301T140509","linkedTo":"/mnt/big/far"})");
    EXPECT_EQ(json::to_json(ArchiveSummary { "/tmp/a.zip", 3, 1024 }), R"({"path":"/tmp/a.zip","files":3,"bytes":1024})");
    // The stars are already in the value given. This checks that the text is copied as it stands,
    // not that anything masks a token.
    EXPECT_EQ(json::to_json(GameProcess { 4242, "java -Xmx4096M --accessToken ********" }),
              R"({"pid":4242,"commandPreview":"java -Xmx4096M --accessToken ********"})");
    EXPECT_EQ(json::to_json(McVersion { "24w14a", "snapshot", std::nullopt, false }),
              R"({"id":"24w14a","versionType":"snapshot","releaseTime":null,"installed":false})");
    // The loader is an enumerator here and must come out as its lower-case word, the same spelling
    // that an instance holds as plain text.
    EXPECT_EQ(json::to_json(minecraft::LoaderVersionView { minecraft::Loader::Fabric, "0.16.5", true }),
              R"({"loader":"fabric","version":"0.16.5","stable":true})");
    EXPECT_EQ(json::to_json(InstallSummary { "1.21.1", 12, 345, "installer" }),
              R"({"versionId":"1.21.1","filesDownloaded":12,"bytes":345,"method":"installer"})");

    // The stored form of an instance: the loader is an enumerator, and window width and height are
    // optionals that are written as null when unset. State such as `ready` or `running` is not
    // part of it.
    minecraft::InstanceConfig config { "a-1", "A", "1.20.1", minecraft::Loader::Fabric, "0.15.0", 2048, std::nullopt,
                                       {}, "2025-01-01T00:00:00Z", "", 10, std::nullopt, std::nullopt };
    EXPECT_EQ(json::to_json(config),
              R"({"id":"a-1","name":"A","mcVersion":"1.20.1","loader":"fabric","loaderVersion":"0.15.0","memoryMb":2048,)"
              R"("javaPath":null,"jvmArgs":[],"createdAt":"2025-01-01T00:00:00Z","notes":"","playtimeSeconds":10,)"
              R"("width":null,"height":null})");
    // The manifest holds the loader as text, unlike the config above. It carries no instance id,
    // folder or Java path, so such values do not travel with an archive.
    minecraft::ArchiveManifest manifest { 1, "1.0.0", "2025-01-01T00:00:00Z", "A", "1.20.1", "quilt", std::nullopt,
                                          2048, { "-Xss2M" }, "n" };
    EXPECT_EQ(json::to_json(manifest),
              R"({"format":1,"appVersion":"1.0.0","exportedAt":"2025-01-01T00:00:00Z","name":"A","mcVersion":"1.20.1",)"
              R"("loader":"quilt","loaderVersion":null,"memoryMb":2048,"jvmArgs":["-Xss2M"],"notes":"n"})");

    // An unknown total is null while 512 bytes are already counted, so a reader must not divide by
    // it unchecked. The two times differ by one second to show a swap of `createdAt` and
    // `updatedAt`.
    db::DownloadTask task { "t1", "version", "1.21", "https://h/x", "/d/x", std::nullopt, std::nullopt, 512,
                            db::DownloadStatus::Running, std::nullopt, "2025-01-01T00:00:00Z", "2025-01-01T00:00:01Z" };
    EXPECT_EQ(json::to_json(task),
              R"({"id":"t1","kind":"version","label":"1.21","url":"https://h/x","dest":"/d/x","expectedSha1":null,)"
              R"("bytesTotal":null,"bytesDone":512,"status":"running","error":null,"createdAt":"2025-01-01T00:00:00Z",)"
              R"("updatedAt":"2025-01-01T00:00:01Z"})");
}

TEST(CrossingRecords, ModsAndModpacks)
{
    // The three flags are `verified`, `enabled` and `present`, in that order. Only the first is
    // false, so it cannot change places with either of the others unnoticed. Version id, hash and
    // install time are left empty to pin their nulls.
    InstalledMod const mod { "sodium.jar", "mods", "modrinth", "AANobbMI", std::nullopt, "0.5.8", std::nullopt,
                             false, true, true, std::nullopt, 1000 };
    // Installed mods are written as full records, skipped ones as bare file names. The empty
    // `missing` list still has its key.
    EXPECT_EQ(json::to_json(ModInstallReport { { mod }, { "a.jar" }, {} }),
              R"({"installed":[{"filename":"sodium.jar","kind":"mods","source":"modrinth","projectId":"AANobbMI",)"
              R"("versionId":null,"versionNumber":"0.5.8","sha1":null,"verified":false,"enabled":true,"present":true,)"
              R"("installedAt":null,"size":1000}],"skipped":["a.jar"],"missing":[]})");
    // The catalogue's own hit record, under the page's keys rather than the catalogue's.
    mods::SearchHit const hit { "AANobbMI", "sodium", "Sodium", "Fast", "mod", std::nullopt, 12, 3, { "1.21" },
                                { "optimization" }, "jelly" };
    // `total` counts the whole result and `offset` says where this page starts: 40 and 20 here
    // with a single hit, so neither number is taken from the length of `hits`.
    EXPECT_EQ(json::to_json(SearchPage { 40, 20, { hit } }),
              R"({"total":40,"offset":20,"hits":[{"projectId":"AANobbMI","slug":"sodium","title":"Sodium",)"
              R"("description":"Fast","projectType":"mod","iconUrl":null,"downloads":12,"follows":3,"versions":["1.21"],)"
              R"("categories":["optimization"],"author":"jelly"}]})");
    // `current` may be null, as when the installed version is not known, while `latest` is given
    // as text.
    EXPECT_EQ(json::to_json(ModUpdate { "a.jar", "P", std::nullopt, "2.0" }),
              R"({"filename":"a.jar","projectId":"P","current":null,"latest":"2.0"})");
    // `files` and `overrides` are counts, not lists. An inspection has no instance id; the result
    // below has one, along with the number of files skipped.
    EXPECT_EQ(json::to_json(ModpackInspection { "Pack", "", "1.20.1", "fabric", std::nullopt, "modrinth", 40, 2 }),
              R"({"name":"Pack","summary":"","mcVersion":"1.20.1","loader":"fabric","loaderVersion":null,)"
              R"("source":"modrinth","files":40,"overrides":2})");
    EXPECT_EQ(json::to_json(ModpackResult { "p-1", "Pack", "1.20.1", "fabric", "0.15.0", 40, 1, 2, true }),
              R"({"instanceId":"p-1","name":"Pack","mcVersion":"1.20.1","loader":"fabric","loaderVersion":"0.15.0",)"
              R"("files":40,"skipped":1,"overrides":2,"needsInstall":true})");
}

TEST(CrossingRecords, Servers)
{
    // The last two values are `running` and `runsElsewhere`, and `deleting` keeps its default.
    // `state` and `running` are separate keys filled separately, so code that builds this record
    // has to keep them in step. An installed server may still have a null build.
    EXPECT_EQ(json::to_json(Server { "s-1", "S", "paper", "1.21", std::nullopt, 25565, 2048, true, false, "running",
                                     true, true }),
              R"({"id":"s-1","name":"S","software":"paper","mcVersion":"1.21","build":null,"port":25565,)"
              R"("memoryMb":2048,"installed":true,"eulaAccepted":false,"state":"running","running":true,)"
              R"("runsElsewhere":true,"deleting":false})");
    EXPECT_EQ(json::to_json(ServerInstallResult { "123", true, "paper" }),
              R"({"build":"123","verified":true,"software":"paper"})");
    EXPECT_EQ(json::to_json(EulaStatus { false, "https://eula.example/" }),
              R"({"accepted":false,"url":"https://eula.example/"})");
    // Both lists hold the same kind of entry. A whitelisted player has no operator level, so
    // `level` is null there and 4 for the operator, but the key is present in both.
    EXPECT_EQ(json::to_json(Players { { { "u1", "Alex", std::nullopt } }, { { "u2", "Steve", 4 } }, true, false }),
              R"({"whitelist":[{"uuid":"u1","name":"Alex","level":null}],)"
              R"("ops":[{"uuid":"u2","name":"Steve","level":4}],"onlineMode":true,"running":false})");
    std::vector<PropertyEntry> const entries { { "motd", "hi" } };
    // One issue of each severity, to pin the words "error" and "warning" that stand for the
    // enumerators. The issues must come out in the order given.
    std::vector<core::PropertyIssue> const issues { { "server-port", "not a port", core::IssueSeverity::Error },
                                                    { "view-distance", "high", core::IssueSeverity::Warning } };
    EXPECT_EQ(json::to_json(PropertiesView { entries, issues }),
              R"({"entries":[{"key":"motd","value":"hi"}],"issues":[{"key":"server-port","message":"not a port",)"
              R"("severity":"error"},{"key":"view-distance","message":"high","severity":"warning"}]})");
    // A save that did not happen still answers with both lists, empty rather than null, so the
    // page can loop over them without a check.
    EXPECT_EQ(json::to_json(PropertiesSaveResult { false, {}, {} }), R"({"saved":false,"entries":[],"issues":[]})");
}

TEST(CrossingRecords, SettingsSystemAndActivity)
{
    // The text below spells out the default settings, so changing a default breaks this test too.
    // Only the Java path is set, because it would otherwise be empty.
    auto settings = core::default_settings();
    settings.java_path = "/usr/bin/java";
    // The warning speaks of 512 MB while the settings hold 4096: the record only carries what it
    // is given, and the raising happens elsewhere. The settings are nested, not merged with the
    // warnings.
    EXPECT_EQ(json::to_json(SettingsSaved { settings, { { "defaultMemoryMb", "raised to 512 MB" } } }),
              R"({"settings":{"theme":"dark","accent":"violet","defaultMemoryMb":4096,"downloadConcurrency":6,)"
              R"("javaPath":"/usr/bin/java","showSnapshots":false,"offlineUsername":"Player","aiEnabled":true,)"
              R"("aiEndpoint":"http://127.0.0.1:11434","aiModel":"","updateChannel":"stable","updateMode":"notify",)"
              R"("confirmDestructiveActions":true,"closeOnLaunch":false},)"
              R"("warnings":[{"field":"defaultMemoryMb","message":"raised to 512 MB"}]})");

    // The recommended memory is handed in as 8192 and not worked out from the hardware, so this
    // test says nothing about how it is chosen.
    EXPECT_EQ(json::to_json(SystemInfo { "1.0.0", "/data", 1, sample_hardware(), { sample_java() }, 8192 }),
              R"({"appVersion":"1.0.0","dataDir":"/data","schemaVersion":1,"hardware":{"os":"linux","osVersion":"6.1.0",)"
              R"("arch":"x86_64","cpuBrand":"CPU","physicalCores":8,"logicalCores":16,"totalMemoryMb":32000,)"
              R"("availableMemoryMb":20000,"gpu":null},"java":[{"path":"/usr/bin/java","version":"17.0.9","major":17,)"
              R"("vendor":"Debian","arch":"x86_64","source":"path"}],"recommendedMemoryMb":8192})");

    // An id of -1 must keep its sign, so the field cannot become unsigned.
    EXPECT_EQ(json::to_json(db::ActivityEntry { -1, "2025-01-01T00:00:00Z", "info", "instances", "made", std::nullopt }),
              R"({"id":-1,"at":"2025-01-01T00:00:00Z","level":"info","source":"instances","message":"made","details":null})");
}

TEST(CrossingRecords, AccountsUpdatesBedrockAndGarden)
{
    EXPECT_EQ(json::to_json(DeviceCodeView { "dc", "ABCD-EFGH", "https://login.example/device", 900, 5, "Go" }),
              R"({"deviceCode":"dc","userCode":"ABCD-EFGH","verificationUri":"https://login.example/device",)"
              R"("expiresIn":900,"interval":5,"message":"Go"})");
    EXPECT_EQ(json::to_json(AccountView { "u", "Alex", std::nullopt, true, false }),
              R"({"uuid":"u","name":"Alex","xuid":null,"persistent":true,"sessionActive":false})");
    // An empty optional that is the whole answer is written as a bare `null`, not as an empty
    // object or an empty text.
    EXPECT_EQ(json::to_json(std::optional<AccountView> {}), "null");

    // `version` is left out when there is none, instead of being null. The status words use
    // underscores, so `UpToDate` becomes "up_to_date".
    EXPECT_EQ(json::to_json(UpdateCheck { UpdateCheckStatus::UpToDate, std::nullopt }), R"({"status":"up_to_date"})");
    EXPECT_EQ(json::to_json(UpdateCheck { UpdateCheckStatus::Unconfigured, std::nullopt }), R"({"status":"unconfigured"})");
    EXPECT_EQ(json::to_json(UpdateCheck { UpdateCheckStatus::Available, "1.2.0" }),
              R"({"status":"available","version":"1.2.0"})");
    // Here an absent version is written as null, unlike in the update check above.
    EXPECT_EQ(json::to_json(db::UpdateHistoryEntry { 3, "2025-01-01T00:00:00Z", std::nullopt, "1.2.0", "stable", "installed" }),
              R"({"id":3,"at":"2025-01-01T00:00:00Z","fromVersion":null,"toVersion":"1.2.0","channel":"stable",)"
              R"("outcome":"installed"})");

    // The detection error travels inside an ordinary record, and folders can be listed even when
    // `supported` and `installed` are both false.
    EXPECT_EQ(json::to_json(BedrockScan { false, false, "Windows system path is unavailable.",
                                          { { "worlds", "/w", "store", "worlds" } } }),
              R"({"supported":false,"installed":false,"detectionError":"Windows system path is unavailable.",)"
              R"("folders":[{"name":"worlds","path":"/w","source":"store","kind":"worlds"}]})");

    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value. It must be written in full;
    // passing through a signed 32-bit type would turn it into -1.
    World const world { 1, 4294967295u, { { GardenBlock::Slate, GardenBlock::Bloom }, {} } };
    // Columns are arrays of block words, and an empty column stays as `[]` so that later columns
    // keep their position. The world has two columns although `side` is 16: writing does not check
    // one against the other.
    EXPECT_EQ(json::to_json(Garden { 16, 8, world }),
              R"({"side":16,"maxHeight":8,"world":{"version":1,"seed":4294967295,"columns":[["slate","bloom"],[]]}})");
    EXPECT_EQ(json::to_json(InstalledEditions { true, false }), R"({"tarrow":true,"prototype":false})");
    // An edit is told apart by `kind`. Placing carries the block beside it in the same object;
    // removing has no data, so the kind stands alone.
    EXPECT_EQ(json::to_json(Edit { PlaceBlock { GardenBlock::Clay } }), R"({"kind":"place","block":"clay"})");
    EXPECT_EQ(json::to_json(Edit { RemoveBlock {} }), R"({"kind":"remove"})");
}

TEST(CrossingRecords, AssistantAndDiagnostics)
{
    EXPECT_EQ(json::to_json(AiStatus { false, "http://127.0.0.1:11434", {}, "connection refused", "Start Ollama" }),
              R"({"available":false,"endpoint":"http://127.0.0.1:11434","models":[],"error":"connection refused",)"
              R"("hint":"Start Ollama"})");
    EXPECT_EQ(json::to_json(ModelInfo { "llama3", std::nullopt, "8B", std::nullopt }),
              R"({"name":"llama3","size":null,"parameterSize":"8B","family":null})");
    // The argument is itself JSON, but is held as text. It therefore appears below as a string
    // with escaped quotes, and a reader has to parse it a second time to reach `memoryMb`.
    Proposal const proposal { "set_instance_memory", "Raise memory", R"({"instanceId":"a","memoryMb":6144})", "6 GB",
                              true, true, std::nullopt };
    EXPECT_EQ(json::to_json(ChatReply { "c1", "llama3", "Hi", { proposal }, { "read_latest_log" }, false }),
              R"({"conversationId":"c1","model":"llama3","content":"Hi","proposals":[{"tool":"set_instance_memory",)"
              R"("description":"Raise memory","argument":"{\"instanceId\":\"a\",\"memoryMb\":6144}","summary":"6 GB",)"
              R"("mutating":true,"valid":true,"error":null}],"tools":["read_latest_log"],"cancelled":false})");
    // The summary claims two messages while the detail below lists one: `messageCount` is a stored
    // number and is not taken from the list.
    db::ConversationSummary const summary { "c1", "New conversation", std::nullopt, "2025-01-01T00:00:00Z",
                                            "2025-01-01T00:00:05Z", 2 };
    EXPECT_EQ(json::to_json(ConversationDetail { summary, { { 7, "user", "Why?", "2025-01-01T00:00:01Z" } } }),
              R"({"conversation":{"id":"c1","title":"New conversation","model":null,"createdAt":"2025-01-01T00:00:00Z",)"
              R"("updatedAt":"2025-01-01T00:00:05Z","messageCount":2},"messages":[{"id":7,"role":"user",)"
              R"("content":"Why?","createdAt":"2025-01-01T00:00:01Z"}]})");
    // `actionId` here and `id` in the record below are different keys, though both tests use 9. A
    // page that matches an outcome with a history entry must read the right one.
    EXPECT_EQ(json::to_json(ToolOutcome { 9, "Memory set", true }), R"({"actionId":9,"summary":"Memory set","undoable":true})");
    EXPECT_EQ(json::to_json(ActionRecord { 9, "2025-01-01T00:00:00Z", "disable_mod", "off", "applied", false }),
              R"({"id":9,"at":"2025-01-01T00:00:00Z","tool":"disable_mod","summary":"off","outcome":"applied",)"
              R"("undoable":false})");

    // Evidence is built as text and then line number, yet `lineNumber` is written first. The JSON
    // order is thus not the order of the C++ members, and moving either one needs its own check.
    diagnostics::Finding const finding { "java_version", "Wrong Java", "needs 21", diagnostics::Severity::Critical,
                                         std::nullopt, { { "UnsupportedClassVersionError", 12 } } };
    // `CrashReport` becomes "crashreport", one word with no underscore, unlike the status words of
    // the update check. Both mod lists are present, one empty and one filled, and a missing Java
    // version is null.
    EXPECT_EQ(json::to_json(diagnostics::Analysis { diagnostics::LogKind::CrashReport, { finding }, "1 problem", 40, {},
                                                    { "badmod" }, "1.21", std::nullopt }),
              R"({"kind":"crashreport","findings":[{"code":"java_version","title":"Wrong Java","detail":"needs 21",)"
              R"("severity":"critical","suggestion":null,"evidence":[{"lineNumber":12,"text":"UnsupportedClassVersionError"}]}],)"
              R"("summary":"1 problem","lineCount":40,"modList":[],"suspectedMods":["badmod"],"mcVersion":"1.21",)"
              R"("javaVersion":null})");
}

// A tool has two spellings: the JSON tag is camel case, while `tool_name` gives the snake case
// form. Each case pins both, so adding a tool means adding a row here.
TEST(CrossingRecords, ToolCallsAreTaggedByTool)
{
    struct Case {
        ToolCall call;
        std::string_view json;
        std::string_view tool_name;
    };
    // Several tools carry the same fields, such as `DisableMod` and `EnableMod`, so only the tag
    // tells them apart. The server property's value is text, so "false" stays in quotes and is not
    // a JSON boolean.
    Case const cases[] = {
        { ai::ReadInstanceSettings { "a" }, R"({"tool":"readInstanceSettings","instanceId":"a"})", "read_instance_settings" },
        { ai::ListInstanceMods { "a" }, R"({"tool":"listInstanceMods","instanceId":"a"})", "list_instance_mods" },
        { ai::ReadLatestLog { "a" }, R"({"tool":"readLatestLog","instanceId":"a"})", "read_latest_log" },
        { ai::AnalyzeCrashReport { "a", "c.txt" }, R"({"tool":"analyzeCrashReport","instanceId":"a","filename":"c.txt"})",
          "analyze_crash_report" },
        { ai::SetInstanceMemory { "a", 6144 }, R"({"tool":"setInstanceMemory","instanceId":"a","memoryMb":6144})",
          "set_instance_memory" },
        { ai::DisableMod { "a", "m.jar" }, R"({"tool":"disableMod","instanceId":"a","filename":"m.jar"})", "disable_mod" },
        { ai::EditInstanceJvmArgs { "a", { "-Xss2M" } }, R"({"tool":"editInstanceJvmArgs","instanceId":"a","jvmArgs":["-Xss2M"]})",
          "edit_instance_jvm_args" },
        { ai::SetServerProperty { "s", "pvp", "false" }, R"({"tool":"setServerProperty","serverId":"s","key":"pvp","value":"false"})",
          "set_server_property" },
        { ai::EnableMod { "a", "m.jar" }, R"({"tool":"enableMod","instanceId":"a","filename":"m.jar"})", "enable_mod" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(json::to_json(c.call), c.json);
        EXPECT_EQ(tool_name(c.call), c.tool_name);
        // Reading the text back must give an equal call, which shows that the tag picks the right
        // type and that no field is lost. The assertion comes before the dereference because a
        // failed parse holds no value.
        auto const back = json::from_json<ToolCall>(c.json);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, c.call);
    }
    // The tag is known but a field it needs is absent. That is an error, not a default of zero,
    // and the message names the JSON key `memoryMb`, not the C++ member.
    auto const missing = json::from_json<ToolCall>(R"({"tool":"setInstanceMemory","instanceId":"a"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing field `memoryMb`");
}

TEST(CrossingRecords, EventPayloads)
{
    // The hardware, Java list and recommendation use the same keys as the full system answer, so a
    // page can read either the same way. With no Java found the list is `[]`.
    EXPECT_EQ(json::to_json(SystemDetails { sample_hardware(), {}, 4096 }),
              R"({"hardware":{"os":"linux","osVersion":"6.1.0","arch":"x86_64","cpuBrand":"CPU","physicalCores":8,)"
              R"("logicalCores":16,"totalMemoryMb":32000,"availableMemoryMb":20000,"gpu":null},"java":[],)"
              R"("recommendedMemoryMb":4096})");
    // Progress writes an unknown size as 0, not null as a download task does: here 10 bytes are
    // done of a total of 0. A percentage therefore needs a check for zero first.
    EXPECT_EQ(json::to_json(InstallProgress { "1.21", "done", "installed", 10, 0, 3, 3 }),
              R"({"versionId":"1.21","stage":"done","label":"installed","bytesDone":10,"bytesTotal":0,"filesDone":3,)"
              R"("filesTotal":3})");
    EXPECT_EQ(json::to_json(JavaProgress { 21, 5, 0 }), R"({"major":21,"bytesDone":5,"bytesTotal":0})");
    // "done" appears twice with different meanings: as the word for the stage and as the key of a
    // file count. The counts of files come before those of bytes.
    EXPECT_EQ(json::to_json(ModsProgress { "i", "done", "2 file(s) installed", 2, 2, 0, 0 }),
              R"({"instanceId":"i","stage":"done","label":"2 file(s) installed","done":2,"total":2,"bytesDone":0,)"
              R"("bytesTotal":0})");
    EXPECT_EQ(json::to_json(GameLogLine { "i", "[main] ok", "stderr" }),
              R"({"instanceId":"i","line":"[main] ok","stream":"stderr"})");
    // A game that ended without an exit code has null here. The next check uses -1, which must be
    // written as a number, so the two cases stay distinct for the page.
    EXPECT_EQ(json::to_json(GameExited { "i", std::nullopt, false, 61 }),
              R"({"instanceId":"i","code":null,"success":false,"seconds":61})");
    EXPECT_EQ(json::to_json(GameExited { "i", -1, false, 0 }), R"({"instanceId":"i","code":-1,"success":false,"seconds":0})");
    EXPECT_EQ(json::to_json(ServerLogLine { "s", "Done (1.2s)!", "stdout" }),
              R"({"serverId":"s","line":"Done (1.2s)!","stream":"stdout"})");
    // The exit code sits beside the state, and `detail` is null when there is nothing to add. The
    // key is `exitCode` here but `code` for a game.
    EXPECT_EQ(json::to_json(ServerStateEvent { "s", "stopped", std::nullopt, 1 }),
              R"({"serverId":"s","state":"stopped","detail":null,"exitCode":1})");
    // A token is a piece of text, not a whole word, so a reader joins the pieces that share a
    // conversation id.
    EXPECT_EQ(json::to_json(AiTokenEvent { "c", "Hel" }), R"({"conversationId":"c","token":"Hel"})");
    EXPECT_EQ(json::to_json(AiToolEvent { "c", "read_latest_log", "read 200 lines" }),
              R"({"conversationId":"c","tool":"read_latest_log","summary":"read 200 lines"})");
}
