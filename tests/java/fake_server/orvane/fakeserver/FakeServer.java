package orvane.fakeserver;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

// Stands in for a dedicated server: prints what it was started with, writes its world folder, announces that it
// is ready and answers console commands on standard input, each with the line a real server prints. System
// properties (given as the server's JVM arguments) make it misbehave:
//   fakeserver.readyDelayMs=N  waits N ms before the ready line (default 0)
//   fakeserver.readyStream=err prints the ready line on standard error
//   fakeserver.ignoreStop=true answers "stop" and keeps running
//   fakeserver.crash=true      prints a failure and ends with exit code 1 once ready
//   fakeserver.invalidUtf8=true prints a line of invalid UTF-8 on standard output, then goes on
//   fakeserver.token=true      prints a line holding a bearer token
//   fakeserver.print=FILE      prints the lines of FILE (UTF-8) as they are
//   fakeserver.flood=N         prints N numbered lines
//   fakeserver.failSave=true   answers "save-all flush" with the failed-save line
//   fakeserver.silentSave=true answers no save command
//   fakeserver.savingOff=true  starts with automatic saving already off
//   fakeserver.closeConsole=true closes its standard input once ready and runs on, deaf to every command
//   fakeserver.exitWhen=PATH   ends with exit code 0 once PATH exists, whatever else it is doing
//   fakeserver.hangOnTerm=true never finishes the shutdown SIGTERM (or an exit) begins, as a hung server does;
//                              only SIGKILL ends it, or exitWhen's file
public final class FakeServer {
    private FakeServer() {
    }

    private static String info(String message) {
        return "[12:00:00] [Server thread/INFO]: " + message;
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        PrintStream out = new PrintStream(System.out, true, StandardCharsets.UTF_8);
        String exitWhen = System.getProperty("fakeserver.exitWhen");
        if (exitWhen != null) {
            exitOnceExists(Path.of(exitWhen));
        }
        if (Boolean.getBoolean("fakeserver.hangOnTerm")) {
            hangInShutdown(exitWhen == null ? null : Path.of(exitWhen));
        }
        List<String> jvm = ManagementFactory.getRuntimeMXBean().getInputArguments();
        for (String arg : jvm) {
            out.println("jvm: " + arg);
        }
        for (String arg : args) {
            out.println("arg: " + arg);
        }
        out.println("command: " + System.getProperty("sun.java.command"));
        String level = levelName();
        Path world = Path.of(level);
        Files.createDirectories(world);
        Files.writeString(world.resolve("level.dat"), "fake level", StandardCharsets.UTF_8);
        out.println("world: " + level);

        if (Boolean.getBoolean("fakeserver.token")) {
            out.println("Authorization: Bearer fake-secret-token-123");
        }
        String printed = System.getProperty("fakeserver.print", "");
        if (!printed.isEmpty()) {
            for (String line : Files.readAllLines(Path.of(printed), StandardCharsets.UTF_8)) {
                out.println(line);
            }
        }
        if (Boolean.getBoolean("fakeserver.invalidUtf8")) {
            System.out.write(new byte[] { 'b', 'a', 'd', ' ', (byte) 0xFF, (byte) 0xFE, '\n' });
            System.out.flush();
            out.println("after the bad line");
        }
        int flood = Integer.getInteger("fakeserver.flood", 0);
        for (int i = 0; i < flood; i++) {
            out.println("flood " + i);
        }
        Thread.sleep(Long.getLong("fakeserver.readyDelayMs", 0L));
        String ready = info("Done (0.123s)! For help, type \"help\"");
        if ("err".equals(System.getProperty("fakeserver.readyStream"))) {
            System.err.println(ready);
            System.err.flush();
        } else {
            out.println(ready);
        }
        if (Boolean.getBoolean("fakeserver.crash")) {
            System.err.println("java.lang.IllegalStateException: the fake server broke");
            System.exit(1);
        }
        if (Boolean.getBoolean("fakeserver.closeConsole")) {
            System.in.close();
            out.println("console closed");
            while (true) {
                Thread.sleep(1000);
            }
        }
        answer(out);
    }

    // A watcher that ends the whole server once `file` exists, as a stop from outside the console would.
    private static void exitOnceExists(Path file) {
        Thread watcher = new Thread(() -> {
            while (!Files.exists(file)) {
                try {
                    Thread.sleep(20);
                } catch (InterruptedException e) {
                    return;
                }
            }
            System.exit(0);
        });
        watcher.setDaemon(true);
        watcher.start();
    }

    // A shutdown hook that waits for `file` (for ever when there is none), so the JVM does not end on SIGTERM.
    private static void hangInShutdown(Path file) {
        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
            while (file == null || !Files.exists(file)) {
                try {
                    Thread.sleep(20);
                } catch (InterruptedException e) {
                    return;
                }
            }
        }));
    }

    // The value of level-name in ./server.properties, or "world".
    private static String levelName() throws IOException {
        Path properties = Path.of("server.properties");
        if (!Files.isRegularFile(properties)) {
            return "world";
        }
        for (String line : Files.readAllLines(properties, StandardCharsets.UTF_8)) {
            if (line.startsWith("level-name=")) {
                return line.substring("level-name=".length());
            }
        }
        return "world";
    }

    private static void answer(PrintStream out) throws IOException, InterruptedException {
        boolean savingOn = !Boolean.getBoolean("fakeserver.savingOff");
        boolean silentSave = Boolean.getBoolean("fakeserver.silentSave");
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        String line;
        while ((line = in.readLine()) != null) {
            out.println("console: " + line);
            if (line.equals("stop")) {
                out.println(info("Stopping the server"));
                if (!Boolean.getBoolean("fakeserver.ignoreStop")) {
                    System.exit(0);
                }
            } else if (silentSave && line.startsWith("save-")) {
                continue;
            } else if (line.equals("save-off")) {
                out.println(info(savingOn ? "Automatic saving is now disabled" : "Saving is already turned off"));
                savingOn = false;
            } else if (line.equals("save-on")) {
                out.println(info(savingOn ? "Saving is already turned on" : "Automatic saving is now enabled"));
                savingOn = true;
            } else if (line.equals("save-all flush")) {
                out.println(info(Boolean.getBoolean("fakeserver.failSave")
                    ? "Unable to save the game (is there enough disk space?)" : "Saved the game"));
            } else if (line.startsWith("whitelist add ")) {
                out.println(info("Added " + line.substring("whitelist add ".length()) + " to the whitelist"));
            } else if (line.startsWith("op ")) {
                out.println(info("Made " + line.substring("op ".length()) + " a server operator"));
            }
        }
        // End of input: the launcher went away without a stop. A hung server does not notice.
        while (Boolean.getBoolean("fakeserver.ignoreStop")) {
            Thread.sleep(1000);
        }
        System.exit(0);
    }
}
