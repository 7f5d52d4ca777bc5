package orvane.fakegame;

import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Arrays;

import orvane.fakelibrary.FakeLibrary;

// Stands in for the game: prints what the launcher started it with, one fact a line, so a test can read the
// command back from the game's own output. System properties (given as extra JVM arguments) make it misbehave:
//   fakegame.token=true      prints a line holding the access token it was given
//   fakegame.digestArgs=true prints each argument's SHA-1 instead of the argument, so a test can check that a
//                            secret arrived without the game printing it
//   fakegame.flood=true      prints a line of invalid UTF-8, then one line of 1 MiB
//   fakegame.holdUntil=PATH  keeps running until PATH exists
//   fakegame.exit=N          ends with exit code N (default 0)
public final class FakeGame {
    private static final int FLOOD_BYTES = 1024 * 1024;

    private FakeGame() {
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        PrintStream out = System.out;
        boolean digestArgs = Boolean.getBoolean("fakegame.digestArgs");
        for (String arg : args) {
            out.println(digestArgs ? "arg sha1: " + sha1(arg) : "arg: " + arg);
        }
        out.println("classpath: " + System.getProperty("java.class.path"));
        String libraryPath = System.getProperty("java.library.path", "");
        out.println("library path: " + libraryPath);
        out.println("natives: " + (holdsFiles(libraryPath) ? "present" : "missing"));
        out.println("natives folder: " + (new File(firstFolder(libraryPath)).isDirectory() ? "present" : "missing"));
        String logging = System.getProperty("log4j.configurationFile");
        out.println("logging config: " + (logging == null ? "unset"
            : logging + (new File(logging).isFile() ? " (present)" : " (missing)")));
        out.println("library: " + FakeLibrary.greeting());
        System.err.println("fake game error stream");

        if (Boolean.getBoolean("fakegame.token")) {
            out.println("session --accessToken " + valueAfter(args, "--accessToken"));
        }
        if (Boolean.getBoolean("fakegame.flood")) {
            flood(out);
        }
        String holdUntil = System.getProperty("fakegame.holdUntil");
        if (holdUntil != null) {
            out.println("holding");
            out.flush();
            Path release = Path.of(holdUntil);
            while (!Files.exists(release)) {
                Thread.sleep(5);
            }
        }
        out.println("exiting");
        out.flush();
        System.exit(Integer.getInteger("fakegame.exit", 0));
    }

    // True when the first folder of the library path holds at least one file.
    private static boolean holdsFiles(String libraryPath) {
        String[] names = new File(firstFolder(libraryPath)).list();
        return names != null && names.length > 0;
    }

    private static String sha1(String text) {
        try {
            byte[] digest = MessageDigest.getInstance("SHA-1").digest(text.getBytes(StandardCharsets.UTF_8));
            StringBuilder hex = new StringBuilder();
            for (byte b : digest) {
                hex.append(String.format("%02x", b));
            }
            return hex.toString();
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }

    private static String firstFolder(String libraryPath) {
        return libraryPath.split(File.pathSeparator, -1)[0];
    }

    private static String valueAfter(String[] args, String option) {
        int index = Arrays.asList(args).indexOf(option);
        return index >= 0 && index + 1 < args.length ? args[index + 1] : "";
    }

    private static void flood(PrintStream out) {
        byte[] invalid = { 'b', 'a', 'd', ' ', (byte) 0xff, (byte) 0xfe, ' ', 'u', 't', 'f', '8', '\n' };
        out.write(invalid, 0, invalid.length);
        byte[] line = new byte[FLOOD_BYTES + 1];
        Arrays.fill(line, (byte) 'x');
        line[FLOOD_BYTES] = '\n';
        out.write(line, 0, line.length);
        out.println("flood done");
        out.flush();
    }
}
