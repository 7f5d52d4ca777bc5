package orvane.fakelibrary;

// A library the fake game can only reach through the class path the launcher builds.
public final class FakeLibrary {
    private FakeLibrary() {
    }

    public static String greeting() {
        return "fake library loaded";
    }
}
