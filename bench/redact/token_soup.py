"""Writes lines of random key words, escapes, quotation marks, separators, log prefixes and white space, glued at
random: text no log holds, dense with the corners where two maskings part. same_masking.sh runs two builds over it.
Usage: token_soup.py SEED LINES > FILE
"""
import random
import sys

PIECES = [
    "token", "Token", "access_token", "accessToken", "--accessToken", "--session", "session", "sessionId",
    "password", "passwd", "secret", "ticket", "apikey", "api_key", "AWS_SECRET_ACCESS_KEY", "secret_key_base",
    "auth", "credentials", "Authorization", "Cookie", "Set-Cookie", "Bearer", "XBL3.0", "hot-key", "-key",
    "name", "key", "id", "value", "property", "entry", "setting", "UserTokens", "null", "true", "false",
    "eyJhbGciOiJIUzI1NiJ9", "eyJ0eXAi", "payload", "sig", "ghp_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8",
    "sk-abc", "xoxb-1234567890-0987654321-abcdef", "AIzaSyA1234567890abcdefghijklmnopqrstu", "https", "user",
    "host", "example", "com", "Steve", "42", "3600", "x", "y", "abcdefghijklmnop1234", "***redacted***",
    "=", ":", "\"", "'", "%22", "%2522", "\\u0022", "&quot;", "&#34;", "\\\"", "%3D", "\\u003d", "&amp;",
    "&", "?", ";", ",", "<", ">", "/", "//", ".", "@", "#", "$", "{", "}", "[", "]", "(", ")", " ", "  ", "\t",
    "\u00a0", "\u2003", "é", "→", "\\", "%", "[12:00:00] [Render thread/INFO]: ", "[12:00:00] [main/WARN]: ",
]
GLUE = ["", " ", "=", ":", "&", ", ", "\"", " "]
# Words a little more often than marks, so that keys meet each other's values.
WEIGHTS = [3 if len(piece) > 1 and piece[0].isalpha() else 2 for piece in PIECES]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: token_soup.py SEED LINES > FILE")
    chance = random.Random(int(sys.argv[1]))
    lines = []
    for _ in range(int(sys.argv[2])):
        chosen = chance.choices(PIECES, WEIGHTS, k=chance.randint(0, 24))
        lines.append("".join(piece + chance.choice(GLUE) for piece in chosen))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
