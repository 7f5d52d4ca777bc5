/*
 * Holds the compiled-in table that turns known log phrases into diagnoses. Needle arrays come
 * first, one for each rule, and the table then ties each array to the texts and severity shown
 * when it matches. The needle scanner reads the table through the accessor at the end, builds one
 * automaton from the needles and identifies a rule by its index, so table position is the link
 * between a scan result and its texts. The data is constant and has static storage, so the spans
 * and views handed out stay valid for the whole run.
 */
#include "rule_table.hpp"

namespace orvane::diagnostics {

namespace {

using namespace std::string_view_literals;

// The `sv` suffix makes each array deduce string_view elements and its own length, so adding a
// needle needs no count changed. A needle must not be empty, because it would end in the scanner's
// root state, which has to stay output-free, and must not hold a line break, because the scanner
// cuts the text into lanes at line feeds. Order inside an array does not affect the result: the
// occurrence that ends first in the text wins.
constexpr std::array out_of_memory_needles { "java.lang.outofmemoryerror"sv, "out of memory"sv,
                                             "insufficient memory for the java runtime"sv,
                                             "there is insufficient memory"sv };
// A single Java version error can hold several of these phrases and still gives one finding, since
// the scanner keeps one offset per rule. The last needle includes the opening quote and the return
// type, so it matches only missing methods reported as returning void from a name that starts with
// net.minecraft.
constexpr std::array java_version_needles { "unsupportedclassversionerror"sv,
                                            "has been compiled by a more recent version of the java runtime"sv,
                                            "class file version"sv, "requires java"sv,
                                            "java.lang.nosuchmethoderror: 'void net.minecraft"sv };
// The second needle contains "incompatible mod set", which is also a needle of the incompatibility
// rule. A line with the long phrase therefore raises both rules, and as both are critical, table
// order puts the missing dependency first.
constexpr std::array missing_dependency_needles { "missing or unsupported mandatory dependencies"sv,
                                                  "mod resolution encountered an incompatible mod set"sv,
                                                  "which is missing"sv, "requires .* which is missing"sv,
                                                  "dependency resolution"sv };
// "mixin.apply" has a literal dot and "mixin apply failed" a space, so neither phrase covers the
// other.
constexpr std::array incompatibility_needles { "incompatible mods found"sv, "mixin apply failed"sv,
                                               "mixintransformererror"sv, "mixin.apply"sv,
                                               "incompatible mod set"sv };
// The first needle uses slashes because the JVM names the class in this error in its internal
// form. It stops after the package stem, so net/minecraft/client/Main matches whatever class
// follows.
constexpr std::array loader_mismatch_needles { "java.lang.noclassdeffounderror: net/minecraft"sv,
                                               "failed to find minecraft"sv, "unable to locate minecraft"sv,
                                               "not a valid minecraft"sv };
// "duplicate mod" is a prefix of the other two, so a match is settled at its final "d", before a
// longer needle can end.
constexpr std::array duplicate_needles { "duplicate mods found"sv, "duplicate mod"sv, "duplicate modid"sv };
// "error reading" fits a failed read of many kinds, so the evidence line has to tell the user
// which file is meant.
constexpr std::array invalid_file_needles { "is not a valid mod file"sv, "zipendofcentraldirectory"sv,
                                            "invalid loc header"sv, "error reading"sv, "corrupt jar"sv };
// One line may hold two of these, as in "GLFW Error 65542: WGL: The driver does not appear to
// support OpenGL". The offset recorded is the end of "glfw error", and both needles lead to the
// same evidence line.
constexpr std::array graphics_needles { "exception_access_violation"sv,
                                        "pixel format not accelerated"sv,
                                        "glfw error"sv,
                                        "the driver does not appear to support opengl"sv,
                                        "wglcreatecontext"sv,
                                        "failed to create window"sv,
                                        "nvoglv"sv,
                                        "exited with code -1073741819"sv };
// Exception names are given without their package, so "java.net.UnknownHostException" matches from
// the middle of the word. "failed to download" is also the start of an asset needle, so "Failed to
// download asset" raises this rule and the asset rule together.
constexpr std::array network_needles { "unknownhostexception"sv,  "sockettimeoutexception"sv,
                                       "connection reset"sv,      "failed to download"sv,
                                       "sslhandshakeexception"sv, "connection refused"sv };
// "authenticationexception" also matches as the tail of a longer class name, because needles are
// not bound to whole words.
constexpr std::array auth_needles { "invalid credentials"sv, "authenticationexception"sv, "failed to authenticate"sv,
                                    "401 unauthorized"sv, "invalid session"sv };
// These describe the same failure at different levels, the server's own message and the Java
// exception below it, so a log with all three still gives one finding.
constexpr std::array port_needles { "failed to bind to port"sv, "address already in use"sv, "bindexception"sv };
// The bare file name is enough to match, so a line that merely mentions eula.txt raises the rule.
constexpr std::array eula_needles { "you need to agree to the eula"sv, "eula.txt"sv };
// The apostrophe is the plain ASCII one and is compared byte for byte; only the case of A-Z is
// ignored.
constexpr std::array tick_lag_needles { "can't keep up"sv, "a single server tick took"sv, "running behind"sv,
                                        "watchdog"sv };
// The phrases name either the region file or a chunk inside it, and both lead to the same advice
// about restoring a backup.
constexpr std::array world_needles { "region file is missing"sv, "chunk file at"sv, "corrupted chunk"sv,
                                     "exception reading chunk"sv };
// "failed to download asset" extends a network needle. Both rules are warnings, so the network
// finding stands before this one by table order.
constexpr std::array asset_needles { "failed to download asset"sv, "unable to download"sv, "missing asset"sv,
                                     "could not find asset"sv };

// Entries are initialised by position: id, needles, title, explanation, fix, severity. Four of
// these are string views, so swapping two of them still compiles. An entry's index is its bit in
// the scanner's 16-bit mask, and rule_count must change with the number of entries: too many fail
// to compile, while too few leave a trailing rule with no needles and empty texts. Moving an entry
// changes the order of findings that share a severity. The title of the leading finding opens the
// summary as it stands, so rewording one changes that text too.
constexpr std::array<DiagnosticRule, rule_count> rules { {
    {
        "OUT_OF_MEMORY",
        out_of_memory_needles,
        "The game ran out of memory",
        "Java could not allocate enough heap. This is either a heap limit that is too low for the mod set, or a "
        "machine that is genuinely short of free RAM.",
        "Raise the instance's memory allocation by 1–2 GB (but keep at least 2 GB free for the system), or remove the "
        "heaviest mods. On a machine with 8 GB of RAM, 4 GB of heap is usually the practical maximum.",
        Severity::Critical,
    },
    {
        "JAVA_VERSION_MISMATCH",
        java_version_needles,
        "Wrong Java version for this Minecraft version",
        "The Java runtime used to launch the game does not match the version the game (or a mod) was compiled for.",
        "Pick a runtime with the major version the game needs (1.20.5+ needs Java 21, 1.18–1.20.4 need Java 17, "
        "older versions need Java 8). Orvane Launcher lists detected runtimes in Settings; you can select one per "
        "instance.",
        Severity::Critical,
    },
    {
        "MISSING_DEPENDENCY",
        missing_dependency_needles,
        "A required mod dependency is missing",
        "The mod loader refused to start because a mod declares a dependency that is absent or too old.",
        "Read the 'Mod ID' entries in the evidence below and install those mods at the requested version range. "
        "Sodium/Fabric setups almost always need Fabric API; Forge packs usually need a specific library version.",
        Severity::Critical,
    },
    {
        "MOD_INCOMPATIBILITY",
        incompatibility_needles,
        "Mods are incompatible with each other",
        "A mixin or mod loader check failed. Two mods are trying to change the same code, or one mod does not "
        "support this game version.",
        "Disable half of the mods, launch, and repeat to find the pair that conflicts. Then check both mods' pages "
        "for the game version you are running — a mod built for another version is the usual cause.",
        Severity::Critical,
    },
    {
        "LOADER_MISMATCH",
        loader_mismatch_needles,
        "The mod loader does not match the game version",
        "A loader class could not find the Minecraft classes it expects, which usually means the loader was "
        "installed for a different game version.",
        "Reinstall the loader for this exact Minecraft version, or create a new instance with matching versions. "
        "Do not mix a loader built for one version with another version's client jar.",
        Severity::Critical,
    },
    {
        "DUPLICATE_MODS",
        duplicate_needles,
        "The same mod is installed twice",
        "Two files provide the same mod id, so the loader loaded only one of them and the result may not be the "
        "version you expect.",
        "Remove the older copy from the instance's mods folder.",
        Severity::Warning,
    },
    {
        "INVALID_MOD_FILE",
        invalid_file_needles,
        "A mod file is corrupt or not a mod at all",
        "A file in the mods folder could not be read as a valid archive, or lacks the metadata a mod needs.",
        "Delete the file named in the evidence, then reinstall that mod. An interrupted download is the usual cause "
        "— Orvane Launcher verifies hashes on install, so this is normally a file copied in by hand.",
        Severity::Warning,
    },
    {
        "GRAPHICS_DRIVER",
        graphics_needles,
        "The graphics driver crashed or refused to start",
        "The JVM died inside native graphics code (OpenGL/GLFW). That is a driver or GPU problem, not a Java one.",
        "Update the GPU driver (NVIDIA/AMD/Intel) from your distribution's packages or the vendor. On laptops, make sure "
        "the game runs on the discrete GPU. If it persists, try a different Minecraft graphics backend or an older "
        "driver.",
        Severity::Critical,
    },
    {
        "NETWORK",
        network_needles,
        "A network request failed",
        "Something could not reach a server: a download, an authentication endpoint, or a multiplayer server.",
        "Retry the operation. If it keeps failing, check that a VPN, proxy or firewall is not blocking the domain. "
        "Orvane Launcher retries transient failures automatically and never leaves a half-written file behind.",
        Severity::Warning,
    },
    {
        "AUTH_FAILURE",
        auth_needles,
        "Authentication failed or the session expired",
        "The account token was rejected, which happens after a token expires, a password change, or a "
        "Microsoft-side revocation.",
        "Sign in again from the Accounts section. Tokens are short-lived by design and are never stored as "
        "passwords.",
        Severity::Warning,
    },
    {
        "PORT_IN_USE",
        port_needles,
        "The server port is already in use",
        "Another process (often a second server instance) already listens on the configured port.",
        "Change server-port in server.properties, or stop the other process. Use `ss -ltnp 'sport = :25565'` to find "
        "the process holding the port.",
        Severity::Critical,
    },
    {
        "EULA_NOT_ACCEPTED",
        eula_needles,
        "The server EULA has not been accepted",
        "Minecraft servers refuse to start until eula=true is written to eula.txt.",
        "Open the server folder, read eula.txt, and set eula=true if you accept Mojang's EULA.",
        Severity::Warning,
    },
    {
        "SERVER_TICK_LAG",
        tick_lag_needles,
        "The server cannot keep up with its tick rate",
        "Ticks are taking longer than 50 ms. This is a performance problem: too little CPU/RAM, too many entities, "
        "or slow world generation.",
        "Lower view-distance and simulation-distance first, then reduce entity counts or mob farms. Pre-generating "
        "the world removes the largest source of lag spikes. More RAM does not help if the CPU is the limit.",
        Severity::Warning,
    },
    {
        "WORLD_CORRUPTION",
        world_needles,
        "A world region is damaged",
        "A region file could not be read. This can follow a crash, a full disk, or copying a world while the game "
        "was running.",
        "Restore the world from a backup (Orvane Launcher keeps one before destructive operations). If there is no "
        "backup, the affected region is lost; the rest of the world usually still loads.",
        Severity::Critical,
    },
    {
        "MISSING_ASSET",
        asset_needles,
        "Game files are incomplete",
        "The client could not find files it expects, which usually means an interrupted install or a partially "
        "deleted version.",
        "Run the version install again from the Minecraft section. Orvane Launcher re-verifies every hash and only "
        "downloads what is missing or wrong.",
        Severity::Warning,
    },
} };

} // namespace

// Returns a reference to the constant table, so callers neither copy nor own it. The scanner's
// constructor walks it twice, first to give each needle character a class and then to build the
// trie, and relies on both walks seeing the same needles.
std::array<DiagnosticRule, rule_count> const& diagnostic_rules()
{
    // The table is constexpr and needs no start-up code, so it is ready even if a static object
    // elsewhere asks for it during its own initialisation.
    return rules;
}

} // namespace orvane::diagnostics
