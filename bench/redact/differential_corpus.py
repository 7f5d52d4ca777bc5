"""Writes the masking differential's corpus: game log lines with planted secrets, and ordinary game lines.

Every planted secret is random, so any 8 bytes of it in a masked output show it leaked; the ordinary lines hold no
secret, so any mask in them is one too many. A fixed seed makes the same corpus on every run.
Writes OUT_DIR/corpus.log (the lines) and OUT_DIR/truth.json (what each line holds, read by differential_compare.py).
Usage: differential_corpus.py OUT_DIR [SECRETS [ORDINARY_DRAWS]]   (100,000 and 5,000 unless given)
"""
import base64
import json
import os
import random
import string
import sys

SEED = 20261215
ALNUM = string.ascii_letters + string.digits
URL_SAFE = ALNUM + "-_"
# Marks a password may hold that no form around it gives a meaning.
PASSWORD_MARKS = "!#$^*+-._~@"

# Key names as programs print them: the game's and its services', loaders', mods' and web services'.
TOKEN_KEYS = [
    "accessToken", "access_token", "refresh_token", "refreshToken", "clientToken", "client_token", "id_token",
    "idToken", "authToken", "auth_token", "xblToken", "XSTSToken", "userToken", "sessionToken", "session_token",
    "token", "Token", "TOKEN", "bearerToken", "csrfToken", "mcToken", "GITHUB_TOKEN", "CF_API_TOKEN",
]
OTHER_KEYS = [
    "password", "Password", "PASSWORD", "passwd", "db_password", "rcon.password", "keystorePassword", "secret",
    "client_secret", "clientSecret", "webhookSecret", "SECRET", "api_key", "apiKey", "api-key", "API_KEY",
    "curseforge-api-key", "private_key", "privateKey", "access_key", "aws_secret_access_key", "credential",
    "credentials", "ticket", "authTicket", "device_code", "deviceCode", "session", "sessionId", "session_id", "auth",
    "authorization", "signing-key",
]
KEYS = TOKEN_KEYS + OTHER_KEYS
OPTIONS = ["--accessToken", "--session", "--password", "--clientToken", "--token", "--api-key", "--secret"]
PREFIX_TOKENS = [  # An issuer's prefix, the alphabet and the length of what follows it.
    ("ghp_", ALNUM, 36), ("gho_", ALNUM, 36), ("ghs_", ALNUM, 36), ("github_pat_", ALNUM + "_", 82),
    ("glpat-", URL_SAFE, 20), ("sk-", ALNUM, 48), ("sk-proj-", URL_SAFE, 120), ("AIza", URL_SAFE, 35),
]
THREADS = ["Render thread", "main", "Server thread", "Worker-Main-3", "Netty Client IO #2", "HttpClient",
           "pool-4-thread-1", "Download-7", "modloading-worker-0", "Realms-Client"]
LEVELS = ["INFO", "WARN", "DEBUG", "ERROR"]
MODS = ["fabric-api", "sodium", "lithium", "iris", "modmenu", "cloth-config", "jei", "create", "appleskin",
        "journeymap", "architectury", "rei", "ferritecore", "entityculling", "indium", "yet-another-config-lib",
        "continuity", "farmers-delight", "waystones", "terralith", "xaeros-minimap", "balm", "geckolib",
        "kotlin-for-forge"]
LOGGERS = ["net.minecraft.client.Minecraft", "net.fabricmc.loader.impl.FabricLoaderImpl",
           "net.minecraftforge.fml.loading.moddiscovery.ModDiscoverer", "cpw.mods.modlauncher.Launcher",
           "com.mojang.authlib.yggdrasil.YggdrasilMinecraftSessionService",
           "me.jellysquid.mods.sodium.client.SodiumClientMod"]
WORDS = ["loading", "chunk", "render", "world", "spawn", "server", "player", "config", "resource", "pack", "shader",
         "texture", "sound", "entity", "block", "update", "mixin", "cache", "model", "atlas", "biome", "region", "save",
         "network", "handshake", "registry", "tag", "recipe", "advancement", "datapack", "ticking", "thread", "queue"]


class Corpus:
    def __init__(self):
        self.lines = []
        self.secrets = []  # {"form": ..., "case": ..., "lines": [first, last], "value_line": i, "pieces": [...]}
        self.ordinary = []  # {"line": i, "kind": ...}

    def add_secret(self, form, case, lines, value_line_offset, pieces):
        first = len(self.lines)
        self.lines.extend(lines)
        self.secrets.append({"form": form, "case": case, "lines": [first, len(self.lines) - 1],
                             "value_line": first + value_line_offset, "pieces": pieces})

    def add_ordinary(self, kind, lines):
        for line in lines:
            self.ordinary.append({"line": len(self.lines), "kind": kind})
            self.lines.append(line)


# Random text: what a leak is found by, so every secret holds at least 16 random letters and digits.
def random_text(rng, alphabet, length):
    # Starts and ends with a letter or digit, so a cut anywhere in it shows.
    middle = "".join(rng.choice(alphabet) for _ in range(max(length - 2, 0)))
    return rng.choice(ALNUM) + middle + rng.choice(ALNUM)


def hex_text(rng, length):
    return "".join(rng.choice("0123456789abcdef") for _ in range(length))


def uuid_text(rng):
    hexes = hex_text(rng, 32)
    return f"{hexes[:8]}-{hexes[8:12]}-{hexes[12:16]}-{hexes[16:20]}-{hexes[20:]}"


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def secret_value(rng, shape=None):
    """A secret in one of the shapes services give them: (the text, its random pieces)."""
    shape = shape or rng.choice(["opaque", "opaque", "base64", "hex", "jwt", "jwt", "password", "uuid", "long"])
    if shape == "opaque":
        text = random_text(rng, ALNUM, rng.randint(20, 64))
    elif shape == "base64":
        text = random_text(rng, ALNUM + "+/", rng.choice([32, 44, 56, 88]))
        return text + rng.choice(["", "=", "=="]), [text]
    elif shape == "hex":
        text = hex_text(rng, rng.choice([32, 40, 64]))
    elif shape == "jwt":
        header = rng.choice(['{"alg":"HS256","typ":"JWT"}', '{"alg":"RS256","kid":"1"}', '{"typ":"JWT","alg":"ES256"}'])
        claims = {"sub": random_text(rng, ALNUM, 24), "exp": rng.randint(1_700_000_000, 1_900_000_000),
                  "xuid": str(rng.randint(10**15, 10**16))}
        payload = b64url(json.dumps(claims).encode())
        signature = b64url(rng.randbytes(rng.choice([32, 64, 256])))
        return f"{b64url(header.encode())}.{payload}.{signature}", [payload, signature]
    elif shape == "password":
        text = random_text(rng, ALNUM + PASSWORD_MARKS, rng.randint(16, 28))
    elif shape == "uuid":
        text = uuid_text(rng)
    else:  # The game services' access token: a long run.
        text = random_text(rng, URL_SAFE, rng.randint(300, 1400))
    return text, [text]


def prefix_token(rng):
    """A token behind its issuer's prefix: (the text, its random pieces)."""
    if rng.random() < 0.2:  # Slack's: the team's and the user's numbers, then the random part.
        tail = random_text(rng, ALNUM, 24)
        numbers = f"{rng.randint(10**10, 10**12)}-{rng.randint(10**10, 10**12)}"
        return f"{rng.choice(['xoxb-', 'xoxp-'])}{numbers}-{tail}", [tail]
    prefix, alphabet, length = rng.choice(PREFIX_TOKENS)
    tail = random_text(rng, alphabet, length)
    return prefix + tail, [tail]


def log_prefix(rng):
    clock = f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}"
    thread, level = rng.choice(THREADS), rng.choice(LEVELS)
    return rng.choice([
        f"[{clock}] [{thread}/{level}]: ",
        f"[{clock}] [{thread}/{level}] [{rng.choice(LOGGERS)}]: ",
        f"[15Dec2026 {clock}.{rng.randint(0, 999):03d}] [{thread}/{level}] [{rng.choice(LOGGERS)}/]: ",
        f"2026-12-15 {clock},{rng.randint(0, 999):03d} {level} ",
        "",
    ])


def prose(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


# Each form plants one secret: (lines, the index of its value's line, its random pieces, its case: what of the form
# varies, such as the key's name and the shape around it).
def form_key_value(rng):
    key = rng.choice(KEYS)
    value, pieces = secret_value(rng)
    separator = rng.choice(["=", ": ", " = ", ":", "= "])
    after = rng.choice(["", "", f" ({prose(rng, 2)})", ", user=Steve", " expires=3600"])
    words = prose(rng, rng.randint(0, 3))
    return [f"{log_prefix(rng)}{words}{' ' if words else ''}{key}{separator}{value}{after}"], 0, pieces, key


def form_json(rng):
    key = rng.choice(KEYS)
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "base64", "long", "password", "uuid"]))
    shape, text = rng.choice([
        ("object", f'{{"{key}": "{value}", "expires_in": 86400, "token_type": "Bearer"}}'),
        ("compact", f'{{"user":"steve","{key}":"{value}"}}'),
        ("nested", f'{{"auth": {{"{key}": "{value}"}}, "ok": true}}'),
        ("escaped in a string", f'"body": "{{\\"{key}\\":\\"{value}\\",\\"n\\":1}}"'),
        ("in a list", f'{{"items": [{{"name": "main", "{key}": "{value}"}}]}}'),
    ])
    return [f"{log_prefix(rng)}{rng.choice(['Response: ', 'POST body ', ''])}{text}"], 0, pieces, f"{shape}: {key}"


def form_xml(rng):
    key = rng.choice(KEYS).replace(".", "_")
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "base64", "password", "hex"]))
    shape, text = rng.choice([
        ("element", f"<{key}>{value}</{key}>"),
        ("entry", f'<entry key="{key}" value="{value}"/>'),
        ("attribute", f'<credentials user="steve" {key}="{value}" remember="true"/>'),
        ("nested element", f"<auth><{key}>{value}</{key}><expires>3600</expires></auth>"),
    ])
    return [f"{log_prefix(rng)}{text}"], 0, pieces, f"{shape}: {key}"


def form_header(rng):
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "long", "base64"]))
    shape = rng.choice(["Bearer", "lower-case name", "Basic", "XBL3.0", "key header", "request line"])
    if shape == "Bearer":
        text = f"Authorization: Bearer {value}"
    elif shape == "lower-case name":
        text = f"authorization: Bearer {value}"
    elif shape == "Basic":
        basic = base64.b64encode(f"steve:{value}".encode()).decode()
        text, pieces = f"Authorization: Basic {basic}", [basic[8:]]
    elif shape == "XBL3.0":
        jwt, pieces = secret_value(rng, "jwt")
        text = f"Authorization: XBL3.0 x={rng.randint(10**18, 10**19)};{jwt}"
    elif shape == "key header":
        name = rng.choice(["X-Api-Key", "x-api-key", "X-Auth-Token", "Private-Token"])
        text, shape = f"{name}: {value}", name
    else:
        text = f"> GET /minecraft/profile HTTP/1.1 Authorization: Bearer {value} Accept: application/json"
    return [f"{log_prefix(rng)}{text}"], 0, pieces, shape


def form_option(rng):
    option = rng.choice(OPTIONS)
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "long", "hex", "uuid"]))
    shape, text = rng.choice([
        ("command line", f"java -Xmx4G -jar client.jar --username Steve {option} {value} --version 1.20.1"),
        ("with =", f"{option}={value}"),
        ("quoted", f"'{option}' '{value}' '--gameDir' '/home/steve/.minecraft'"),
        ("list", f"Launching with arguments [--username, Steve, {option}, {value}, --version, fabric-loader-0.15.11]"),
        ("JSON list", f'"args": ["--username", "Steve", "{option}", "{value}"]'),
    ])
    return [f"{log_prefix(rng)}{text}"], 0, pieces, f"{shape}: {option}"


def form_query(rng):
    key = rng.choice(["access_token", "token", "api_key", "apiKey", "client_secret", "password", "sessionId", "auth"])
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "hex", "uuid"]))
    shape, text = rng.choice([
        ("query", f"GET https://api.example.net/v1/profile?{key}={value}&lang=en_us HTTP/1.1"),
        ("fragment", f"Redirected to https://login.example.com/callback#state=xyz&{key}={value}&expires_in=3600"),
        ("last parameter", f"fetch /api/skins?page=2&{key}={value}"),
    ])
    return [f"{log_prefix(rng)}{text}"], 0, pieces, f"{shape}: {key}"


def form_address_user(rng):
    value, pieces = secret_value(rng, "opaque")
    host = rng.choice(["maven.example.org/releases", "db.internal:5432/stats", "proxy.local:3128"])
    scheme = rng.choice(["https", "postgres", "http"])
    return [f"{log_prefix(rng)}Using repository {scheme}://steve:{value}@{host}"], 0, pieces, scheme


def form_cookie(rng):
    value, pieces = secret_value(rng, rng.choice(["opaque", "base64", "hex", "uuid"]))
    name = rng.choice(["session", "sid", "auth", "JSESSIONID", "remember_me", "__Host-token"])
    shape, text = rng.choice([
        ("Cookie", f"Cookie: theme=dark; {name}={value}; lang=en"),
        ("Set-Cookie", f"Set-Cookie: {name}={value}; Path=/; HttpOnly; Secure"),
        ("set-cookie answer", f"< set-cookie: {name}={value}; Max-Age=86400"),
    ])
    return [f"{log_prefix(rng)}{text}"], 0, pieces, f"{shape}: {name}"


def form_record(rng):
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "hex", "uuid", "password"]))
    shape, text = rng.choice([
        ("Token{value}", f"Token{{value={value}}}"),
        ("Session[token]", f"Session[token={value}, user=Steve]"),
        ("AuthResult(accessToken)", f"AuthResult(accessToken={value}, expiresIn=86400)"),
        ("Credentials{password}", f"Credentials{{password='{value}'}}"),
        ("MsaTokens{refreshToken}", f"MsaTokens{{refreshToken={value}, expiry=2026-12-16T00:00:00Z}}"),
    ])
    return [f"{log_prefix(rng)}Signed in: {text}"], 0, pieces, shape


def form_next_line(rng):
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "long", "hex"]))
    prefix, key = log_prefix(rng), rng.choice(KEYS)
    shape = rng.choice(["key:", "option", "Bearer", "JSON key"])
    if shape == "key:":
        lines, shape = [f"{prefix}{key}:", f"{prefix}{value}"], f"{key}:"
    elif shape == "option":
        option = rng.choice(OPTIONS)
        lines, shape = [option, value], option
    elif shape == "Bearer":
        lines = [f"{prefix}Authorization: Bearer", f"{prefix}{value}"]
    else:
        lines, shape = [f'{prefix}{{"{key}":', f'{prefix}  "{value}"}}'], f"JSON {key}"
    return lines, 1, pieces, shape


def form_keyless(rng):
    if rng.random() < 0.3:
        (token, pieces), issuer = secret_value(rng, "jwt"), "JSON web token"
    else:
        token, pieces = prefix_token(rng)
        issuer = next(prefix for prefix in ["github_pat_", "sk-proj-", "ghp_", "gho_", "ghs_", "glpat-", "sk-", "AIza",
                                            "xoxb-", "xoxp-"] if token.startswith(prefix))
    shape, text = rng.choice([
        ("in prose", f"Webhook call failed for {token}: invalid_auth"),
        ("in prose", f"Loaded {token} from environment"),
        ("address user", f"git clone https://{token}@github.com/steve/modpack.git"),
        ("last word", f"Retrying with {token}"),
        ("quoted", f"'{token}'"),
    ])
    return [f"{log_prefix(rng)}{text}"], 0, pieces, f"{shape}: {issuer}"


def form_environment(rng):
    key = rng.choice(["GITHUB_TOKEN", "CURSEFORGE_API_KEY", "MODRINTH_TOKEN", "DB_PASSWORD", "AWS_SECRET_ACCESS_KEY",
                      "OPENAI_API_KEY", "DISCORD_BOT_TOKEN"])
    value, pieces = secret_value(rng, rng.choice(["opaque", "base64", "password"]))
    text = rng.choice([f"export {key}={value}", f"{key}={value}", f"env: {key}='{value}'", f'{key}="{value}"'])
    return [f"{log_prefix(rng)}{text}"], 0, pieces, key


def form_encoded(rng):
    key = rng.choice(TOKEN_KEYS)
    value, pieces = secret_value(rng, rng.choice(["opaque", "jwt", "hex"]))
    shape, text = rng.choice([
        ("percent-encoded =", f"data={key}%3D{value}%26v%3D2"),
        ("&quot;", f"&quot;{key}&quot;:&quot;{value}&quot;"),
        ("\\u0022", f"\\u0022{key}\\u0022:\\u0022{value}\\u0022"),
        ("&#61;", f"{key}&#61;{value}"),
        ("percent-encoded JSON", f"%22{key}%22%3A%22{value}%22"),
    ])
    return [f"{log_prefix(rng)}{text}"], 0, pieces, shape


def form_yaml(rng):
    key = rng.choice(KEYS)
    value, pieces = secret_value(rng, rng.choice(["opaque", "password", "base64"]))
    quote = rng.choice(["", "'", '"'])
    return [f"{' ' * rng.choice([0, 2, 4])}{key}: {quote}{value}{quote}"], 0, pieces, key


FORMS = [form_key_value, form_json, form_xml, form_header, form_option, form_query, form_address_user, form_cookie,
         form_record, form_next_line, form_keyless, form_environment, form_encoded, form_yaml]


# Ordinary lines: the game's, its loaders' and mods' output, which must come out as it went in. Each gives its kind
# and its lines.
def version(rng):
    return f"{rng.randint(0, 9)}.{rng.randint(0, 30)}.{rng.randint(0, 40)}"


def ordinary_mods(rng):
    mods = ", ".join(f"{rng.choice(MODS)} {version(rng)}" for _ in range(4))
    return "mods", [f"{log_prefix(rng)}Loading {rng.randint(20, 400)} mods: {mods}"]


# Mod names that start as an issuer's prefix does, followed by words and versions rather than a random run.
TOKEN_LIKE_MOD_NAMES = [
    "sk-fabric-api-texture-pack-v2", "sk-better-foliage-renewed-1.20.1", "sk-skyblock-enhancements-forge-3.1.0",
    "ghp_helper-utils-0.3.2", "xoxb-integration-mod-for-slack-1.2", "glpat-gitlab-pipelines-notifier",
    "AIzaMapsOverlay-1.4",
]


def ordinary_token_like_mod_name(rng):
    name, prefix = rng.choice(TOKEN_LIKE_MOD_NAMES), log_prefix(rng)
    return "token-like mod name", [rng.choice([f"{prefix}Found mod file {name}.jar of type MOD",
                                               f"{prefix}Loading mod {name} from mods/{name}.jar"])]


def ordinary_stack_trace(rng):
    line = rng.randint(10, 900)
    return "stack trace", [rng.choice([
        f"\tat net.minecraft.client.main.Main.main(Main.java:{line}) ~[client-intermediary.jar:?]",
        f"\tat com.google.gson.stream.JsonReader.nextToken(JsonReader.java:{line}) ~[gson-2.10.1.jar:?]",
        f"\tat com.mojang.authlib.yggdrasil.YggdrasilUserAuthentication.logInWithPassword(Yggdrasil.java:{line})",
        "Caused by: com.google.gson.stream.MalformedJsonException: Unexpected token at line 1 column 2 path $",
        f"\tat net.fabricmc.loader.impl.launch.knot.Knot.launch(Knot.java:{line}) [fabric-loader-0.15.11.jar:?]",
        "\t... 12 more",
    ])]


def ordinary_after_token_colon(rng):
    prefix = log_prefix(rng)
    return "line ending in token:", [f"{prefix}Failed to parse config/{rng.choice(MODS)}.json: unexpected token:",
                                     f"{prefix}{prose(rng, rng.randint(3, 7))}"]


def ordinary_player(rng):
    return "player", [log_prefix(rng) + rng.choice([
        f"UUID of player Steve is {uuid_text(rng)}", "Steve joined the game", "Setting user: Steve",
        "<Alex> anyone got a spare token for the shop?", "Connecting to mc.example.net, 25565"])]


def ordinary_download(rng):
    sha1 = hex_text(rng, 40)
    return "download", [f"{log_prefix(rng)}Downloaded https://resources.download.minecraft.net/{sha1[:2]}/{sha1} "
                        f"({rng.randint(1, 900)} KB)"]


def ordinary_skin_property(rng):
    # The profile's textures: base64 of indented JSON, a long run that is no secret.
    textures = {"timestamp": rng.randint(10**12, 10**13), "profileName": "Steve",
                "textures": {"SKIN": {"url": f"http://textures.minecraft.net/texture/{hex_text(rng, 64)}"}}}
    encoded = base64.b64encode(json.dumps(textures, indent=2).encode()).decode()
    return "skin property", [f"{log_prefix(rng)}Property textures={encoded}"]


def ordinary_key_without_secret(rng):
    return "key without a secret value", [log_prefix(rng) + rng.choice([
        f'{{"token_type": "Bearer", "expires_in": {rng.randint(60, 86400)}}}', "password: null",
        f"hot-key: F{rng.randint(1, 12)}", "key.inventory=key.keyboard.e",
        f"Token refresh succeeded after {rng.randint(1, 900)} ms", "showSecrets=false",
        "Xbox Live token expired, refreshing", "accessToken=***redacted***"])]


def ordinary_mixin(rng):
    target = rng.choice(["Window", "GameRenderer", "ChunkBuilder"])
    return "mixin", [f"{log_prefix(rng)}Mixin apply for mod {rng.choice(MODS)} failed {rng.choice(MODS)}.mixins.json:"
                     f"core.Mixin{target} -> net.minecraft.class_{rng.randint(100, 9999)}"]


def ordinary_path(rng):
    return "path", [f"{log_prefix(rng)}Scanning /home/steve/.local/share/orvane/instances/Fabulously Optimized/mods/"
                    f"{rng.choice(MODS)}-{version(rng)}.jar"]


def ordinary_progress(rng):
    return "progress", [log_prefix(rng) + rng.choice([
        f"Preparing spawn area: {rng.randint(0, 100)}%",
        f"Reloading ResourceManager: vanilla, fabric, Faithful 32x ({version(rng)})"])]


def ordinary_prose(rng):
    return "prose", [f"{log_prefix(rng)}{prose(rng, rng.randint(2, 12))}"]


ORDINARY = [ordinary_mods, ordinary_token_like_mod_name, ordinary_stack_trace, ordinary_after_token_colon,
            ordinary_player, ordinary_download, ordinary_skin_property, ordinary_key_without_secret, ordinary_mixin,
            ordinary_path, ordinary_progress, ordinary_prose]


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    secret_count = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    ordinary_count = int(sys.argv[3]) if len(sys.argv) > 3 else 5_000
    rng = random.Random(SEED)
    corpus = Corpus()
    # The ordinary lines fall between the secrets at random, each after some secret's lines or the start.
    ordinary_places = sorted(rng.randrange(secret_count + 1) for _ in range(ordinary_count))
    place = 0
    for index in range(secret_count + 1):
        while place < len(ordinary_places) and ordinary_places[place] == index:
            kind, lines = rng.choice(ORDINARY)(rng)
            corpus.add_ordinary(kind, lines)
            place += 1
        if index < secret_count:
            form = rng.choice(FORMS)
            lines, value_line, pieces, case = form(rng)
            corpus.add_secret(form.__name__.removeprefix("form_"), case, lines, value_line, pieces)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "corpus.log"), "w") as log:
        log.write("".join(line + "\n" for line in corpus.lines))
    with open(os.path.join(out_dir, "truth.json"), "w") as truth:
        json.dump({"seed": SEED, "lines": len(corpus.lines), "secrets": corpus.secrets, "ordinary": corpus.ordinary},
                  truth)
    print(f"{len(corpus.secrets)} secrets and {len(corpus.ordinary)} ordinary lines in {len(corpus.lines)} lines")


if __name__ == "__main__":
    main()
