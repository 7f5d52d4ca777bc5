package orvane.fakeinstaller;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Properties;

// Stands in for a loader's official installer: run as "java -jar it.jar --installClient <game folder>". What it
// does is read from orvane-fake-installer.properties in the game folder, which the tests write:
//   mode = document | nomain | unplaced | fail | sleep | noisy | huge | leftover | daemon
//     (unplaced: the document names the loader library, but the jar is not written; huge: the document is padded
//     past 64 MiB; leftover: a process it starts first in its own process group ("left pid N group G", G being
//     the installer's own id) keeps its output open for 300 s after it ends; daemon: the same, but the process
//     runs in a session of its own and waits for a line on the FIFO `hold` names, then writes a line and ends;
//     with `hold` named, either reads it to its end first, before it starts the process)
//   id = the version folder and id it writes; inherits = its inheritsFrom (none when empty)
//   legacy = true for a document of the 1.12.2 era: the whole game command line as minecraftArguments, a tweak class
//     in it, and no arguments object
//   hold = a FIFO it reads to its end after its first line, so a test sees the install under way (none when empty)
//   outside = a folder it writes the version folder's files into, leaving a link to it as the version folder
//   output = a file whose lines (UTF-8) "fail" prints instead of its numbered lines
// Like the real ones it refuses to run without launcher_profiles.json, and it lists the loader jar it writes
// itself with an empty download address, its size and SHA-1.
public final class FakeInstaller {
    public static void main(String[] args) throws Exception {
        if (args.length != 2 || !args[0].equals("--installClient")) {
            System.err.println("usage: --installClient <game folder>");
            System.exit(2);
        }
        Path game = Path.of(args[1]);
        if (!Files.isRegularFile(game.resolve("launcher_profiles.json"))) {
            System.err.println("There is no minecraft launcher profile");
            System.exit(1);
        }
        Properties setup = new Properties();
        try (FileInputStream in = new FileInputStream(game.resolve("orvane-fake-installer.properties").toFile())) {
            setup.load(in);
        }
        String mode = setup.getProperty("mode", "document");
        switch (mode) {
            case "fail":
                String output = setup.getProperty("output", "");
                if (!output.isEmpty()) {
                    for (String line : Files.readAllLines(Path.of(output), StandardCharsets.UTF_8))
                        System.out.println(line);
                } else {
                    for (int i = 1; i <= 100; ++i)
                        System.out.println("installer line " + i);
                }
                System.out.flush();
                System.exit(1);
                break;
            case "sleep":
                System.out.println("pid " + ProcessHandle.current().pid());
                System.out.flush();
                Thread.sleep(600_000);
                break;
            case "noisy":
                PrintStream raw = System.out;
                raw.write(new byte[] { 'b', 'a', 'd', ' ', (byte) 0xff, (byte) 0xfe, (byte) 0xc3, '\n' });
                StringBuilder line = new StringBuilder();
                for (int i = 0; i < 100; ++i)
                    line.append('x');
                for (int i = 0; i < 2048; ++i)
                    raw.println(line);
                raw.flush();
                writeVersion(game, setup, true, true);
                break;
            case "leftover":
            case "daemon":
                String held = setup.getProperty("hold", "");
                if (!held.isEmpty())
                    Files.readAllBytes(Path.of(held));
                ProcessBuilder leaves = mode.equals("leftover") ? new ProcessBuilder("sleep", "300")
                        : new ProcessBuilder("setsid", "sh", "-c", "read line < \"$1\" && echo late", "sh",
                                setup.getProperty("hold"));
                Process left = leaves.inheritIO().start();
                System.out.println("left pid " + left.pid() + " group " + ProcessHandle.current().pid());
                System.out.flush();
                writeVersion(game, setup, true, true);
                break;
            default:
                System.out.println("installing " + setup.getProperty("id"));
                System.out.flush();
                String hold = setup.getProperty("hold", "");
                if (!hold.isEmpty())
                    Files.readAllBytes(Path.of(hold));
                writeVersion(game, setup, !mode.equals("nomain"), !mode.equals("unplaced"));
                if (mode.equals("huge")) {
                    Path document = game.resolve("versions").resolve(setup.getProperty("id")).resolve(setup.getProperty("id") + ".json");
                    try (var out = Files.newOutputStream(document, java.nio.file.StandardOpenOption.APPEND)) {
                        byte[] blanks = new byte[1 << 20];
                        java.util.Arrays.fill(blanks, (byte) ' ');
                        for (int i = 0; i < 65; ++i)
                            out.write(blanks);
                    }
                }
        }
    }

    // The version document, and the loader library (a copy of this jar) it names as an installer-placed file.
    private static void writeVersion(Path game, Properties setup, boolean withMain, boolean placeLibrary)
            throws IOException, NoSuchAlgorithmException {
        String id = setup.getProperty("id");
        String inherits = setup.getProperty("inherits", "");
        String libraryPath = "orvane/test/fake-loader/1.0/fake-loader-1.0.jar";
        Path library = game.resolve("libraries").resolve(libraryPath);
        Path self = Path.of(new File(FakeInstaller.class.getProtectionDomain().getCodeSource().getLocation().getPath()).getPath());
        byte[] jar = Files.readAllBytes(self);
        Files.createDirectories(library.getParent());
        if (placeLibrary)
            Files.write(library, jar);
        else
            Files.deleteIfExists(library);
        StringBuilder sha1 = new StringBuilder();
        for (byte b : MessageDigest.getInstance("SHA-1").digest(jar))
            sha1.append(String.format("%02x", b));
        StringBuilder doc = new StringBuilder();
        doc.append("{\"id\": \"").append(id).append("\", \"type\": \"release\"");
        if (!inherits.isEmpty())
            doc.append(", \"inheritsFrom\": \"").append(inherits).append("\"");
        if (withMain)
            doc.append(", \"mainClass\": \"orvane.fakegame.FakeGame\"");
        if (setup.getProperty("legacy", "").equals("true"))
            doc.append(", \"logging\": {}, \"minecraftArguments\": \"--username ${auth_player_name} --version ${version_name}"
                    + " --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name}"
                    + " --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type}"
                    + " --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge\"");
        else
            doc.append(", \"arguments\": {\"game\": [\"--fakeLoader\"]}");
        doc.append(", \"libraries\": [{\"name\": \"orvane.test:fake-loader:1.0\", \"downloads\": {\"artifact\": {")
                .append("\"path\": \"").append(libraryPath).append("\", \"url\": \"\", \"sha1\": \"").append(sha1)
                .append("\", \"size\": ").append(jar.length).append("}}}]}");
        Path folder = game.resolve("versions").resolve(id);
        String outside = setup.getProperty("outside", "");
        if (!outside.isEmpty()) {
            Files.createDirectories(Path.of(outside));
            Files.createDirectories(folder.getParent());
            Files.createSymbolicLink(folder, Path.of(outside));
        } else {
            Files.createDirectories(folder);
        }
        Files.writeString(folder.resolve(id + ".json"), doc.toString(), StandardCharsets.UTF_8);
    }
}
