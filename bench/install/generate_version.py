"""Writes a synthetic modern game version for the install benchmark, laid out as the vendor's servers lay it out.

Under ROOT/srv, served at BASE_URL: the version manifest, the version document (40 libraries: plain jars,
Linux/Windows/macOS natives jars chosen by rules, two older-style natives zips chosen by classifier), a 23 MB
client jar, the logging configuration, an asset index of COUNT objects and the objects themselves, whose sizes come
from bench/lib/asset_sizes.py. Every digest is the real SHA-1 of its file. Beside srv/ it writes:
  endpoints.json  the ORVANE_ENDPOINTS file pointing the launcher at BASE_URL
  curl.cfg        every file a Linux install fetches, for `curl -K` (outputs relative to the folder curl runs in)
  expected.txt    "SHA1  PATH" of every file the install leaves, PATH relative to the data folder (`sha1sum -c`)
Usage: generate_version.py ROOT BASE_URL COUNT
"""
import hashlib
import io
import json
import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from asset_sizes import asset_sizes, seeded_rng  # noqa: E402

VERSION_ID = "1.21.4-bench"
ASSET_INDEX_ID = "19"
LOG_CONFIG_ID = "client-1.21.xml"
CLIENT_JAR_BYTES = 23_000_000

# (Maven name, size in bytes) of the plain jars, about as a modern document lists them.
PLAIN_LIBRARIES = [
    ("ca.weblite:java-objc-bridge:1.1", 40_000),
    ("com.fasterxml.jackson.core:jackson-annotations:2.13.4", 75_000),
    ("com.fasterxml.jackson.core:jackson-core:2.13.4", 375_000),
    ("com.fasterxml.jackson.core:jackson-databind:2.13.4.2", 1_540_000),
    ("com.github.oshi:oshi-core:6.6.5", 1_000_000),
    ("com.github.stephenc.jcip:jcip-annotations:1.0-1", 5_000),
    ("com.google.code.gson:gson:2.11.0", 298_000),
    ("com.google.guava:failureaccess:1.0.2", 5_000),
    ("com.google.guava:guava:33.3.1-jre", 3_000_000),
    ("com.ibm.icu:icu4j:76.1", 14_500_000),
    ("com.microsoft.azure:msal4j:1.17.2", 700_000),
    ("com.mojang:authlib:6.0.57", 120_000),
    ("com.mojang:blocklist:1.0.10", 1_000),
    ("com.mojang:brigadier:1.3.10", 80_000),
    ("com.mojang:datafixerupper:8.0.16", 800_000),
    ("com.mojang:jtracy:1.0.29", 100_000),
    ("com.mojang:logging:1.5.10", 15_000),
    ("com.mojang:patchy:2.2.10", 5_000),
    ("com.mojang:text2speech:1.17.9", 12_000),
    ("commons-codec:commons-codec:1.17.1", 370_000),
    ("commons-io:commons-io:2.17.0", 510_000),
    ("io.netty:netty-buffer:4.1.115.Final", 300_000),
    ("io.netty:netty-codec:4.1.115.Final", 350_000),
    ("io.netty:netty-common:4.1.115.Final", 700_000),
    ("org.apache.logging.log4j:log4j-core:2.24.1", 1_900_000),
]
LWJGL_MODULES = [("lwjgl", 700_000), ("lwjgl-glfw", 220_000), ("lwjgl-openal", 600_000), ("lwjgl-opengl", 90_000),
                 ("lwjgl-stb", 230_000)]
# Modern documents give each platform's natives as a separate library that a rule on the os name selects.
NATIVES_PLATFORMS = [("linux", "natives-linux", LWJGL_MODULES), ("windows", "natives-windows", LWJGL_MODULES),
                     ("osx", "natives-macos", LWJGL_MODULES[:3])]
# Older documents give a zip per platform through `natives` and `classifiers`; it is unpacked at install time.
NATIVES_ZIPS = [("org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209", ["liblwjgl64.so", "libopenal64.so"]),
                ("net.java.jinput:jinput-platform:2.0.5", ["libjinput-linux64.so"])]


class Site:
    """The served tree and the three lists that describe it."""

    def __init__(self, root, base_url):
        self.root = root
        self.base_url = base_url
        self.curl_lines = []
        self.expected_lines = []

    def serve(self, relative, data):
        """Writes `data` at srv/`relative`, adds it to curl.cfg and returns (url, sha1)."""
        path = os.path.join(self.root, "srv", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        url = f"{self.base_url}/{relative}"
        self.curl_lines.append((relative.startswith("assets/"), f'url = "{url}"\noutput = "{relative}"\n'))
        return url, hashlib.sha1(data).hexdigest()

    def expect(self, sha1, data_relative):
        self.expected_lines.append(f"{sha1}  {data_relative}\n")

    def artifact(self, relative, data, installed_at):
        url, sha1 = self.serve(relative, data)
        self.expect(sha1, installed_at)
        return {"sha1": sha1, "size": len(data), "url": url}

    def package(self, name, data):
        """A document stored the way the vendor stores them: under its own digest."""
        sha1 = hashlib.sha1(data).hexdigest()
        return self.serve(f"v1/packages/{sha1}/{name}", data)

    def unlisted(self, relative, data):
        """A file that is served but that a Linux install never fetches."""
        path = os.path.join(self.root, "srv", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        return {"sha1": hashlib.sha1(data).hexdigest(), "size": len(data), "url": f"{self.base_url}/{relative}"}


def maven_path(name, classifier=None):
    group, artifact, version = name.split(":")[:3]
    file = f"{artifact}-{version}-{classifier}.jar" if classifier else f"{artifact}-{version}.jar"
    return f"{group.replace('.', '/')}/{artifact}/{version}/{file}"


def library_entry(site, name, data, classifier=None, os_name=None):
    path = maven_path(name, classifier)
    full_name = f"{name}:{classifier}" if classifier else name
    relative = f"libraries/{path}"
    if os_name is None or os_name == "linux":
        artifact = site.artifact(relative, data, f"minecraft/libraries/{path}")
    else:
        artifact = site.unlisted(relative, data)
    entry = {"downloads": {"artifact": {"path": path, **artifact}}, "name": full_name}
    if os_name:
        entry["rules"] = [{"action": "allow", "os": {"name": os_name}}]
    return entry


def natives_zip(rng, names):
    """A natives zip as the vendor ships one: the libraries and a manifest the install skips."""
    contents = {name: rng.randbytes(rng.randrange(150_000, 900_000)) for name in names}
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
        for name, data in contents.items():
            archive.writestr(name, data)
    return buffer.getvalue(), contents


def natives_zip_entry(site, rng, name, entries):
    classifiers = {}
    for classifier in ("natives-linux", "natives-windows", "natives-osx"):
        data, contents = natives_zip(rng, entries)
        path = maven_path(name, classifier)
        if classifier == "natives-linux":
            classifiers[classifier] = {"path": path, **site.artifact(f"libraries/{path}", data,
                                                                     f"minecraft/libraries/{path}")}
            for entry, entry_data in contents.items():
                site.expect(hashlib.sha1(entry_data).hexdigest(), f"minecraft/versions/{VERSION_ID}/natives/{entry}")
        else:
            classifiers[classifier] = {"path": path, **site.unlisted(f"libraries/{path}", data)}
    return {"downloads": {"classifiers": classifiers}, "extract": {"exclude": ["META-INF/"]}, "name": name,
            "natives": {"linux": "natives-linux", "osx": "natives-osx", "windows": "natives-windows"}}


def libraries(site, rng):
    entries = [library_entry(site, name, rng.randbytes(size)) for name, size in PLAIN_LIBRARIES]
    for os_name, classifier, modules in NATIVES_PLATFORMS:
        for module, size in modules:
            entries.append(library_entry(site, f"org.lwjgl:{module}:3.3.3", rng.randbytes(size), classifier, os_name))
    entries += [natives_zip_entry(site, rng, name, files) for name, files in NATIVES_ZIPS]
    return entries


def asset_index(site, count):
    rng = seeded_rng()
    objects = {}
    total = 0
    for number, size in enumerate(asset_sizes(count, rng)):
        data = rng.randbytes(size)
        sha1 = hashlib.sha1(data).hexdigest()
        site.artifact(f"assets/{sha1[:2]}/{sha1}", data, f"minecraft/assets/objects/{sha1[:2]}/{sha1}")
        objects[f"minecraft/sounds/bench/{number:05}.ogg"] = {"hash": sha1, "size": size}
        total += size
    data = json.dumps({"objects": objects}).encode()
    url, sha1 = site.package(f"{ASSET_INDEX_ID}.json", data)
    site.expect(sha1, f"minecraft/assets/indexes/{ASSET_INDEX_ID}.json")
    return {"id": ASSET_INDEX_ID, "sha1": sha1, "size": len(data), "totalSize": total, "url": url}, total


def main():
    root, base_url, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    site = Site(root, base_url)
    # The assets have a generator of their own, seeded as in the downloads benchmark: at the same count they are
    # the very objects it serves.
    index_ref, asset_bytes = asset_index(site, count)
    rng = random.Random(1214)
    client = rng.randbytes(CLIENT_JAR_BYTES)
    client_sha1 = hashlib.sha1(client).hexdigest()
    client_ref = site.artifact(f"v1/objects/{client_sha1}/client.jar", client,
                               f"minecraft/versions/{VERSION_ID}/{VERSION_ID}.jar")
    log_config = b'<?xml version="1.0" encoding="UTF-8"?>\n<Configuration status="WARN"></Configuration>\n'
    log_sha1 = hashlib.sha1(log_config).hexdigest()
    log_ref = site.artifact(f"v1/objects/{log_sha1}/{LOG_CONFIG_ID}", log_config,
                            f"minecraft/assets/log_configs/{LOG_CONFIG_ID}")
    document = {
        "arguments": {"game": ["--username", "${auth_player_name}"], "jvm": ["-cp", "${classpath}"]},
        "assetIndex": index_ref,
        "assets": ASSET_INDEX_ID,
        "complianceLevel": 1,
        "downloads": {"client": client_ref},
        "id": VERSION_ID,
        "javaVersion": {"component": "java-runtime-delta", "majorVersion": 21},
        "libraries": libraries(site, rng),
        "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}",
                               "file": {"id": LOG_CONFIG_ID, **log_ref}, "type": "log4j2-xml"}},
        "mainClass": "net.minecraft.client.main.Main",
        "minimumLauncherVersion": 21,
        "releaseTime": "2026-12-01T10:00:00+00:00",
        "time": "2026-12-01T10:00:00+00:00",
        "type": "release",
    }
    document_bytes = json.dumps(document, indent=2).encode()
    document_url, document_sha1 = site.package(f"{VERSION_ID}.json", document_bytes)
    manifest = {"latest": {"release": VERSION_ID, "snapshot": VERSION_ID},
                "versions": [{"id": VERSION_ID, "type": "release", "url": document_url, "time": document["time"],
                              "releaseTime": document["releaseTime"], "sha1": document_sha1,
                              "complianceLevel": 1}]}
    site.serve("mc/game/version_manifest_v2.json", json.dumps(manifest).encode())

    with open(os.path.join(root, "curl.cfg"), "w") as config:
        # The documents, jar and libraries first, then the objects, in the order the install reaches them.
        config.writelines(line for _, line in sorted(site.curl_lines, key=lambda entry: entry[0]))
    with open(os.path.join(root, "expected.txt"), "w") as expected:
        expected.writelines(site.expected_lines)
    with open(os.path.join(root, "endpoints.json"), "w") as endpoints:
        json.dump({"vendor_meta": base_url, "vendor_assets": f"{base_url}/assets"}, endpoints)
    print(f"version {VERSION_ID}: {len(document['libraries'])} libraries, {count} assets "
          f"({asset_bytes / 1e6:.0f} MB), {len(site.curl_lines)} files fetched on Linux")


if __name__ == "__main__":
    main()
