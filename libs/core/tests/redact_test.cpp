#include "../src/redact/line_masker.hpp"
#include "masked_again.hpp"
#include "secret_sweep.hpp"

#include <orvane/core/redact.hpp>

#include <orvane/core/ascii_case.hpp>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

using namespace orvane::core;
using orvane::testing::shows_only_what_was_shown;

namespace {

// A line and the line masked.
struct Case {
    std::string_view input;
    std::string_view output;
};

Case const known_forms[] = {
    { "java -cp x --accessToken eyJhbG.c1 --version 1.21",
      "java -cp x --accessToken ***redacted*** --version 1.21" },
    { "--session token:A:B rest", "--session ***redacted*** rest" }, // Both session markers, one after the other.
    { "--session abc", "--session ***redacted***" },
    { R"({"access_token" : "abc", "x": 1})", R"({"access_token": "***redacted***", "x": 1})" },
    { R"({"refresh_token":"r1","device_code":"d2"})",
      R"({"refresh_token": "***redacted***","device_code": "***redacted***"})" },
    { R"({"deviceCode":"d3","refreshToken":"r4","accessToken":"a5"})",
      R"({"deviceCode": "***redacted***","refreshToken": "***redacted***","accessToken": "***redacted***"})" },
    { R"({"access_token": "a\"b", "n": 2})", R"({"access_token": "***redacted***", "n": 2})" },
    { R"({"access_token": 12, "refresh_token": null})",
      R"({"access_token": ***redacted***, "refresh_token": null})" },
    { R"({"access_token": {"nested": "x"}})", R"({"access_token": {"nested": "x"}})" },
    { R"({"private_key": "-----BEGIN PRIVATE KEY-----\nMIIEvQ\n-----END PRIVATE KEY-----\n", "n": 1})",
      R"({"private_key": "***redacted***", "n": 1})" },
    { "Authorization: Bearer abc.def", "Authorization: ***redacted***" },
    { "authorization: bearer abc.def", "authorization: ***redacted***" }, // The header's scheme and credentials.
    { "--accessToken \"quoted\"", "--accessToken \"***redacted***\"" }, // A quoted secret is still one.
    { "--accessToken 'tok'", "--accessToken '***redacted***'" },
    { "--accessToken  double-blank", "--accessToken  ***redacted***" },
    { "--accessToken a --accessToken b", "--accessToken ***redacted*** --accessToken ***redacted***" },
    { "--accessToken tok\xE2\x80\x83next", "--accessToken ***redacted***\xE2\x80\x83next" }, // Em space ends it.
    { "--accessToken tok\xFF\xFE end", "--accessToken ***redacted*** end" }, // Bytes that are not UTF-8 too.
    { "no secrets here", "no secrets here" },
    { "", "" },
};

Case const key_forms[] = {
    { "accessToken=eyJ.x rest", "accessToken=***redacted*** rest" },
    { "--accessToken=eyJ.x rest", "--accessToken=***redacted*** rest" },
    { "--accessToken\teyJ.x rest", "--accessToken\t***redacted*** rest" },
    { "(Session ID is token:eyJ.x:1234abcd)", "(Session ID is token:***redacted***)" },
    { "refresh_token: M.R3_B!*$ next", "refresh_token: ***redacted*** next" },
    { "deviceCode:abc,", "deviceCode:***redacted***" },
    { "x?access_token=abc%2B&y=1 end", "x?access_token=***redacted***&y=1 end" },
    { "--refreshToken 'r' --deviceCode \"d\"", "--refreshToken '***redacted***' --deviceCode \"***redacted***\"" },
    { "--session=abc", "--session=***redacted***" },
    { "Authorization: Bearer\tabc", "Authorization: ***redacted***" },
    { "access_token: \"eyJ.cut at the line's end", "access_token: \"***redacted***" },
    { "accessTokenExpiry=5 myaccessToken=7", "accessTokenExpiry=5 myaccessToken=***redacted***" },
    { "Session{accessToken=null, refreshToken=true}", "Session{accessToken=null, refreshToken=true}" },
};

Case const leaked_forms[] = {
    // The value runs to white space, a quotation mark or the line's end, in any script.
    { "--accessToken abc#def rest", "--accessToken ***redacted*** rest" },
    { "accessToken=\"abc def\" rest", "accessToken=\"***redacted***\" rest" },
    { "--accessToken \xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C rest", "--accessToken ***redacted*** rest" },
    { "--accessToken 'a b' rest", "--accessToken '***redacted***' rest" },
    // A value that is itself a key or Bearer: what follows it is masked too.
    { "accessToken: Bearer abc123", "accessToken: Bearer ***redacted***" },
    { "token: Bearer x", "token: Bearer ***redacted***" },
    { "--session Bearer x", "--session Bearer ***redacted***" },
    { "--accessToken --session x", "--accessToken --session ***redacted***" },
    { R"("accessToken":"clientToken": "x")", R"("accessToken":"clientToken": "***redacted***")" },
    { "accessToken: Bearer:x rest", "accessToken: ***redacted*** rest" },
    // Keys, separators and headers that were not known.
    { R"({"auth_access_token": "X"})", R"({"auth_access_token": "***redacted***"})" },
    { "accessToken = X", "accessToken = ***redacted***" },
    { "accessToken\t=\tX", "accessToken\t=\t***redacted***" },
    { "Bearer:X", "Bearer:***redacted***" },
    { "authorization: bearer X", "authorization: ***redacted***" },
    { "Authorization: Basic dXNlcjpwYXNz", "Authorization: ***redacted***" },
    { "-H 'Authorization: Bearer X' -v", "-H 'Authorization: ***redacted***' -v" },
    { "id_token=X", "id_token=***redacted***" },
    { "password=X", "password=***redacted***" },
    { "keystore.passphrase: X", "keystore.passphrase: ***redacted***" },
    { "client_secret: X", "client_secret: ***redacted***" },
    { "x?access_token%3DX&y=1", "x?access_token%3D***redacted***&y=1" },
    { "x?password=ab%26cd end", "x?password=***redacted*** end" }, // An encoded '&' after a plain '=' is its own.
    { R"({"msg": "{\"access_token\":\"X\"}"})", R"({"msg": "{\"access_token\":\"***redacted***\"}"})" },
    // An OAuth code as a sign-in's redirect or its form carries it: "code" names one only as a parameter.
    { "https://login.live.com/oauth20_desktop.srf?code=M.C507_BAY.2.U.0f1e2d3c-4b5a&lc=1033",
      "https://login.live.com/oauth20_desktop.srf?code=***redacted***&lc=1033" },
    { "code=M.C507_BAY.2.U.0f1e2d3c&grant_type=authorization_code",
      "code=***redacted***&grant_type=authorization_code" },
    // A presigned address's signature, or a signed one's "sig", is a secret as a parameter too.
    { "GET https://b.s3.amazonaws.com/p.zip?X-Amz-Credential=AKIAEXAMPLE%2F20261216%2Fs3&X-Amz-Expires=3600"
      "&X-Amz-Security-Token=FwoGZXIvYXdzEXAMPLE&X-Amz-Signature=0f1e2d3c4b5a6978 done",
      "GET https://b.s3.amazonaws.com/p.zip?X-Amz-Credential=***redacted***&X-Amz-Expires=3600"
      "&X-Amz-Security-Token=***redacted***&X-Amz-Signature=***redacted*** done" },
    { "https://cdn.example.net/skin.png?expires=1700000000&sig=Kq8vT2mX9pL4rW7zQ1 done",
      "https://cdn.example.net/skin.png?expires=1700000000&sig=***redacted*** done" },
    { "signature=Kq8vT2mX9pL4rW7zQ1&expires=1700000000", "signature=***redacted***&expires=1700000000" },
    // Not past a mask: masked again, the mask took the blank that ended the value first.
    { "code=password:'a b'c&", "code=password:'***redacted***'***redacted***&" }, // Glued on, as a shell reads it.
    { "code=auth:'h: s'&a=", "code=auth:'***redacted***'&a=" }, // Nor where the '&' follows it.
    // A map as Scala or Kotlin prints one separates by "->".
    { "Map(user -> steve, password -> X)", "Map(user -> steve, password -> ***redacted***)" },
    { "Map(password -> X, user -> steve)", "Map(password -> ***redacted***, user -> steve)" },
    // A setter's call with a string, as a debug print shows it; a method's frame in a trace stays.
    { R"(client.setToken("X") failed)", R"(client.setToken("***redacted***") failed)" },
    { R"(Auth$Builder.setPassword('X'), Auth.setToken(Auth.java:42))",
      R"(Auth$Builder.setPassword('***redacted***'), Auth.setToken(Auth.java:42))" },
    // A frame's file is one word: a value with blanks or marks before its ":<digits>" is none.
    { "Token(value=j.x >| ^::88884, n=1)", "Token(***redacted***, n=1)" },
    // YAML's tag of a string before the value.
    { "password: !!str X", "password: !!str ***redacted***" },
    { "token: !!binary X", "token: !!binary ***redacted***" },
    // A key's words split by a blank, in prose: the word after it, when it looks random.
    { "Launching with access token 0f1e2d3c4b5a69788796a5b4c3d2e1f0 for Steve",
      "Launching with access token ***redacted*** for Steve" },
    { "using session token Kq8vT2mX9pL4rW7zQ1", "using session token ***redacted***" },
    // A webhook's address holds the token that posts to it.
    { "DISCORD_WEBHOOK_URL=https://discord.com/api/webhooks/1234/X", "DISCORD_WEBHOOK_URL=***redacted***" },
    { R"(webhook = "https://discord.com/api/webhooks/1234/X")", R"(webhook = "***redacted***")" },
};

Case const quoted_listed_encoded_wrapped[] = {
    // A quotation mark inside a value without quotation marks is part of it, and so is any escape after it, whose
    // spelling shows letters or digits whatever it stands for.
    { "password=it's-a-SECRET", "password=***redacted***" },
    { "password=ab\"%44 rest", "password=***redacted*** rest" },
    { "password=ab\"%2C rest", "password=***redacted*** rest" },
    { "Cookie: session=ab\"\"{&#4; theme=dark", "Cookie: session=***redacted*** theme=***redacted***" },
    // A string in three quotation marks, as TOML writes one, to its three closing ones.
    { R"(token = """X""")", R"(token = """***redacted***""")" },
    { "password: '''a b''' rest", "password: '''***redacted***''' rest" },
    // After an option, the next element of an argument list, as JSON or as Arrays.toString prints it.
    { R"(["--username","Steve","--accessToken","X"])",
      R"(["--username","Steve","--accessToken","***redacted***"])" },
    // An argument list as Java prints one keeps its marks after the element.
    { "[--username, Steve, --accessToken, X]", "[--username, Steve, --accessToken, ***redacted***]" },
    { "with arguments [--uuid, 069a, --accessToken, X, --clientId, abc]",
      "with arguments [--uuid, 069a, --accessToken, ***redacted***, --clientId, abc]" },
    // A header map as Java prints one: the scheme's credentials end with their list.
    { "{Authorization=[Bearer X], Accept=[*/*]}", "{Authorization=[***redacted***], Accept=[*/*]}" },
    { "headers: {Authorization=[Bearer X]}", "headers: {Authorization=[***redacted***]}" },
    { "accessToken: bearer X", "accessToken: bearer ***redacted***" },
    // Escaped or percent-encoded once more.
    { R"({\\\"accessToken\\\":\\\"X\\\"})", R"({\\\"accessToken\\\":\\\"***redacted***\\\"})" },
    { "%22accessToken%22%3A%22X%22", "%22accessToken%22%3A%22***redacted***%22" },
    { "access_token%253DX", "access_token%253D***redacted***" },
    // A key that no compound ends with, right after an escape whose digits run into it.
    { "q=%22Bearer Kq8vT2mX9pL4 y", "q=%22Bearer ***redacted*** y" },
    { R"(\u0022Bearer Kq8vT2mX9pL4 y)", R"(\u0022Bearer ***redacted*** y)" },
    { "q=%2522key=Kq8vT2mX9pL4rW7zQ1 y", "q=%2522key=***redacted*** y" },
    // The value on the next line, after blank lines too.
    { "\"access_token\":\n  \"X\",\n}", "\"access_token\":\n  \"***redacted***\",\n}" },
    { "accessToken=\n\nX,", "accessToken=\n\n***redacted***" },
    { "--accessToken\nX", "--accessToken\n***redacted***" },
    // Every cookie value after a cookie header, one listed among its pairs too.
    { "Cookie:n=Cookie=[n=] y=n", "Cookie:n=***redacted*** y=***redacted***" },
    { "Cookie: session=X; theme=dark", "Cookie: session=***redacted***; theme=***redacted***" },
    { "Set-Cookie: JSESSIONID=X; Path=/", "Set-Cookie: JSESSIONID=***redacted***; Path=/" },
    { "Set-Cookie: MSPOK=X; domain=login.live.com; Max-Age=3600; SameSite=None",
      "Set-Cookie: MSPOK=***redacted***; domain=login.live.com; Max-Age=3600; SameSite=None" },
    // Records as toString prints them.
    { "Token{value=X}", "Token{***redacted***}" },
    { "AuthToken{value='X', expires=\xE2\x80\xA6}", "AuthToken{value='***redacted***', expires=\xE2\x80\xA6}" },
    { R"('token': 'abc\'X')", R"('token': '***redacted***')" },
    // The sign-in chain's own shapes.
    { R"("RpsTicket":"d=X")", R"("RpsTicket": "***redacted***")" },
    { R"("UserTokens":["X"])", R"("UserTokens":[***redacted***])" },
    { "identityToken=XBL3.0 x=<hash>;X", "identityToken=XBL3.0 ***redacted***" },
    { "identityToken=XBL3.0 x=1234;X=Y", "identityToken=XBL3.0 ***redacted***" },
    { R"({"authorization":["Bearer X"]})", R"({"authorization":[***redacted***]})" },
    { "token=x,--accessToken abc", "token=***redacted*** ***redacted***" },
    // The cookie's mask starts at the value's first '=', before the key's own: one mask from there.
    { "Cookie: a=Cookie: key==Kq8vT2mX9pL4rW7zQ1", "Cookie: a=***redacted*** key=***redacted***" },
    // One mask, and the escaped quotation mark after it kept.
    { R"({\"Authorization\":\"Bearer X\"})", R"({\"Authorization\":\"***redacted***\"})" },
};

Case const separators_and_quotings[] = {
    { "x-api-key: X", "x-api-key: ***redacted***" },
    { "https://steve:X@host/repo/maven-metadata.xml", "https://steve:***redacted***@host/repo/maven-metadata.xml" },
    { "Token[value=X]", "Token[***redacted***]" },
    { "Token(value=X)", "Token(***redacted***)" },
    { "AccessToken(X)", "AccessToken(***redacted***)" },
    { R"(accessToken\u003dX)", R"(accessToken\u003d***redacted***)" },
    { R"("--accessToken" "X")", R"("--accessToken" "***redacted***")" },
    { "'--accessToken' 'X'", "'--accessToken' '***redacted***'" },
    { "<accessToken>X</accessToken>", "<accessToken>***redacted***</accessToken>" },
    { "{&quot;accessToken&quot;:&quot;X&quot;}", "{&quot;accessToken&quot;:&quot;***redacted***&quot;}" },
    // A character reference's name in any letter case, and the separators written as references.
    { "{&QUOT;accessToken&QUOT;&colon;&Quot;X&quot;}", "{&QUOT;accessToken&QUOT;&colon;&Quot;***redacted***&quot;}" },
    { "accessToken&EQUALS;X y", "accessToken&EQUALS;***redacted*** y" },
    // A quoted key holding a dot.
    { R"({"rcon.password": "X"})", R"({"rcon.password": "***redacted***"})" },
    { R"({"user":"steve","rcon.password":"X"})", R"({"user":"steve","rcon.password": "***redacted***"})" },
    { R"("body": "{\"rcon.password\":\"X\",\"n\":1}")",
      R"("body": "{\"rcon.password\":\"***redacted***\",\"n\":1}")" },
    // A hash as other languages print it separates by "=>".
    { R"({"access_token"=>"X", "expires_in"=>3600})", R"({"access_token"=>"***redacted***", "expires_in"=>3600})" },
    { "{'token' => 'X'}", "{'token' => '***redacted***'}" },
    { R"(:access_token => "X")", R"(:access_token => "***redacted***")" },
};

Case const kept_after_values[] = {
    { "grant_type=refresh_token&client_id=0000402b&refresh_token=X&scope=service%3A%3Auser.auth",
      "grant_type=refresh_token&client_id=0000402b&refresh_token=***redacted***&scope=service%3A%3Auser.auth" },
    { "POST https://user.auth.xboxlive.com/xbl?access_token=X&v=2",
      "POST https://user.auth.xboxlive.com/xbl?access_token=***redacted***&v=2" },
    { R"({"password":null,"token":"X","user":"steve"})",
      R"({"password":null,"token": "***redacted***","user":"steve"})" },
    { "headers={Authorization=Bearer X}, retries=3", "headers={Authorization=***redacted***}, retries=3" },
    // Fields after ';', as a connection string or a list of settings writes them.
    { "jdbc: Server=db;Password=X;Database=mc", "jdbc: Server=db;Password=***redacted***;Database=mc" },
    { "password=X; user=steve", "password=***redacted***; user=steve" },
    // A record's field ends at its ',' after a blank too: headers as a debug print lists them, YAML's flow map.
    { "[authorization: Bearer X, accept: */*]", "[authorization: ***redacted***]" }, // To the bracket's close.
    { "{user: steve, password: X, port: 25575}", "{user: steve, password: ***redacted***, port: 25575}" },
    // A wire log writes a line's end after the value as text: it stays.
    { R"(http-outgoing-0 >> "Authorization: Bearer eyJabc.def-ghi[\r][\n]")",
      R"(http-outgoing-0 >> "Authorization: ***redacted***[\r][\n]")" },
    { R"(http-outgoing-0 >> "Cookie: session=abc123[\r][\n]")",
      R"(http-outgoing-0 >> "Cookie: session=***redacted***[\r][\n]")" },
    // A header map's list of cookies ends with its bracket.
    { "{Cookie=[a=X; b=Y], Accept=[*/*], User-Agent=[Java-http-client/17]}",
      "{Cookie=[a=***redacted***; b=***redacted***], Accept=[*/*], User-Agent=[Java-http-client/17]}" },
    { "Cookie=[a=D&] y=y", "Cookie=[a=***redacted***] y=y" }, // Past marks that end no cookie's value.
};

// Each showed the tail of its value.
Case const record_values[] = {
    { "{password=hunter2,withcomma, user=steve}", "{password=***redacted***, user=steve}" },
    { "LoginRequest(password=p)ss, username=steve)", "LoginRequest(password=***redacted***, username=steve)" },
    { "Config{rconPassword=ab}cd, port=25575}", "Config{rconPassword=***redacted***, port=25575}" },
    { "Credentials[password=pa]ss, user=steve]", "Credentials[password=***redacted***, user=steve]" },
    { "AuthInfo{accessToken=eyJ0,eyJ1, uuid=1}", "AuthInfo{accessToken=***redacted***, uuid=1}" },
    { R"({"token":a,b}c, "n":1})", R"({"token":***redacted***, "n":1})" },
    { "Token(value=a)b, n=1)", "Token(***redacted***, n=1)" },
    { "{token=a]b}, retries=3", "{token=***redacted***}, retries=3" },
    // A value that only starts with a key's name is no key.
    { "refresh_token:S120XQ120Zx-api-key: abc", "refresh_token:***redacted*** ***redacted***" },
};

Case const keyless_secrets[] = {
    { "Renewed eyJhbGciOiJSUzI1NiJ9.eyJ4dWlkIjoiMSJ9.c2ln-bmF0_dXJl for steve", "Renewed ***redacted*** for steve" },
    { "signed eyJhbGciOiJub25lIn0.eyJ4IjoxfQ. unsigned", "signed ***redacted*** unsigned" },
    // Its dots escaped, as an address or a JSON string may write them.
    { "/cb?state=1&t=eyJhbGciOiJIUzI1NiJ9%2EeyJzdWIiOiIxIn0%2Ec2lnbmF0dXJl&x=1", "/cb?state=1&t=***redacted***&x=1" },
    { "redirect eyJhbGciOiJub25lIn0%252EeyJ4IjoxfQ%252E done", "redirect ***redacted*** done" },
    { "<a href=\"eyJhbGciOiJIUzI1NiJ9&#46;eyJzdWIiOiIxIn0&#x2E;c2ln\">", "<a href=\"***redacted***\">" },
    { R"({"id": "eyJhbGciOiJIUzI1NiJ9\u002eeyJzdWIiOiIxIn0\u002Ec2ln"})", R"({"id": "***redacted***"})" },
    { "push with ghp_0123456789abcdefghijABCDEFGHIJklmnop failed", "push with ***redacted*** failed" },
    { "github_pat_11ABCDE0123456789_abcdefghijklmnopqrstuvwxyz", "***redacted***" },
    { "GITLAB=glpat-0123456789abcdefghij", "GITLAB=***redacted***" },
    { "slack xoxb-1234567890-0987654321-abcdefghijklmnop", "slack ***redacted***" },
    { "maps AIzaSyD-0123456789abcdefghijklmnopqrstu", "maps ***redacted***" },
    { "model sk-proj-0123456789abcdefghijklmnop", "model ***redacted***" },
    // A Microsoft sign-in's code and refresh token, in prose: an issuer's prefix and body that hold marks.
    { "Got code M.C507_BAY.2.U.0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0 from the redirect",
      "Got code ***redacted*** from the redirect" },
    { "Refreshing with M.R3_BAY.-CQfD3b*Ks!9xZ2pLm$V7nW1qR4tY8uE6iO0aS5dF.gH",
      "Refreshing with ***redacted***" },
    { "Redeemed (M.C540_SN1.2.U.a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d).", "Redeemed (***redacted***)." },
    // A body of the issuer's length whose '-' and '_' cut its random run short, or with no digit.
    { "Loaded glpat-xY7_-kQ2mP9-rT4_wZ8n from environment", "Loaded ***redacted*** from environment" },
    { "'AIzaSyB-u8jzPde0IgxLd_6GncfBAepfJBd-0Kh'", "'***redacted***'" },
    { "Retrying with sk-oOOLdKLzdocJisAjIhKtJRlgLKOmxgJTeKdNnFRIBXuDLDxt", "Retrying with ***redacted***" },
    // An address's user part.
    { "git clone https://xoxp-795882607989-824117206413-BHbIidqDoiOiQKuL11MSMfOH@github.com/steve/modpack.git",
      "git clone https://***redacted***@github.com/steve/modpack.git" },
    { "git clone https://eyJhbGciOiJSUzI1NiJ9.eyJ4dWlkIjoiMSJ9.c2ln-bmF0_dXJl@github.com/x.git",
      "git clone https://***redacted***@github.com/x.git" },
    // An address without a password holds keys of its own, whatever its authority ends with.
    { "GET http://host&token=X rest", "GET http://host&token=***redacted*** rest" },
    { "https://token=X", "https://token=***redacted***" },
    { R"(<entry key="clientToken" value="X"/>)", R"(<entry key="clientToken" value="***redacted***"/>)" },
    { "<add name='password' value = 'X' />", "<add name='password' value = '***redacted***' />" },
    // An issuer's token masked in its place names no pair or field that ends a value before it.
    { "token=&ghp_0123456789abcdefghijABCDEFGHIJklmnop=x rest", "token=***redacted*** rest" },
    // Right after an escape, whose digits run into the token's first word.
    { "maps?q=%22AIzaSyD-0123456789abcdefghijklmnopqrstu%22", "maps?q=%22***redacted***%22" },
    { "push%20ghp_0123456789abcdefghijABCDEFGHIJklmnop", "push%20***redacted***" },
    { "url %2522xoxb-1234567890-0987654321-abcdefghijklmnop", "url %2522***redacted***" },
    { R"({"m": "\u0022sk-proj-0123456789abcdefghijklmnop"})", R"({"m": "\u0022***redacted***"})" },
};

// Kept whole, but a "-key" or a "session" whose value is a credential's and records that do not name what they
// hold.
Case const keyboard_keys_and_named_records[] = {
    { "hot-key: F3", "hot-key: F3" },
    { "keybind-key: key.keyboard.f5", "keybind-key: key.keyboard.f5" },
    { "Adding ticket: Ticket[type=player, level=31, key=ChunkPos[1, 2]]",
      "Adding ticket: Ticket[type=player, level=31, key=ChunkPos[1, 2]]" },
    { "X-Custom-Key: 0123456789abcdefXYZ", "X-Custom-Key: ***redacted***" },
    // "key" alone too; a name's key, a resource's or a record's is none.
    { "key=0123456789abcdefXYZ key: 0123456789abcdef.x", "key=***redacted*** key: ***redacted***" },
    { "key=key.keyboard.f5, Missing key: block.examplemod.polished_stone",
      "key=key.keyboard.f5, Missing key: block.examplemod.polished_stone" },
    { "Ticket[type=player, level=31, key=ChunkPos[-1875000, 1875000]]",
      "Ticket[type=player, level=31, key=ChunkPos[-1875000, 1875000]]" },
    { "X-Custom-Key: ResourceKey[minecraft:dimension / minecraft:overworld]",
      "X-Custom-Key: ResourceKey[minecraft:dimension / minecraft:overworld]" },
    { "X-Custom-Key: Bearer X", "X-Custom-Key: Bearer ***redacted***" },
    { "Token[type=bearer, value=X]", "Token[type=bearer, value=***redacted***]" },
    { "AccessToken(X)", "AccessToken(***redacted***)" },
    { "session: Token[value=X]", "session: Token[***redacted***]" },
    { "session=4, sessionId=42, auth=basic, credentials: none",
      "session=4, sessionId=42, auth=basic, credentials: none" },
    { "OAuth: https://login.live.com/oauth20_authorize.srf", "OAuth: https://login.live.com/oauth20_authorize.srf" },
    // Masked again, a short value holding another key's mask is still no credential.
    { "auth=basic,token:abc rest", "auth=basic,token:***redacted*** rest" },
    { "Cookie: session=4; X-Custom-Key: 0123456789abcdefXYZ",
      "Cookie: session=***redacted***; X-Custom-Key: ***redacted***" },
    { "session: Kq8vT2mX9pL4rW7zQ1", "session: ***redacted***" },
    // A user and a password written out, as a Basic pair holds them.
    { "proxy credentials=steve:hunter2 auth: steve.m@x:p4ss", "proxy credentials=***redacted*** auth: ***redacted***" },
    { "credentials=steve:\xC3\xA9\xC3\xA9", "credentials=***redacted***" },
    // A registry's key names a game's resource; a user and a password are one whatever their letters.
    { "Missing key: minecraft:stone, hot-key: minecraft:overworld",
      "Missing key: minecraft:stone, hot-key: minecraft:overworld" },
    { "credentials=steve:hunter", "credentials=***redacted***" },
    { "auth=https://login.example.com session: 12:00:05", "auth=https://login.example.com session: 12:00:05" },
    { "  credentials: 'Kq8vT2mX9pL4rW7zQ1'", "  credentials: '***redacted***'" },
    { "GET https://api.example.net/v1/profile?sessionId=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0&lang=en_us",
      "GET https://api.example.net/v1/profile?sessionId=***redacted***&lang=en_us" },
    { "https://login.example.com/callback#state=xyz&auth=Kq8vT2mX9pL4rW7zQ1&expires_in=3600",
      "https://login.example.com/callback#state=xyz&auth=***redacted***&expires_in=3600" },
    { "fetch /api/skins?page=2&session_id=9dce25caeb2bcf4b4ee7d1b771e9d824",
      "fetch /api/skins?page=2&session_id=***redacted***" },
    { "<sessionId>0f1e2d3c4b5a69788796a5b4c3d2e1f0</sessionId>", "<sessionId>***redacted***</sessionId>" },
    { R"(<credentials user="steve" auth="Kq8vT2mX9pL4rW7zQ1" remember="true"/>)",
      R"(<credentials user="steve" auth="***redacted***" remember="true"/>)" },
    { R"(<entry key="session_id" value="Kq8vT2mX9pL4rW7zQ1"/>)",
      R"(<entry key="session_id" value="***redacted***"/>)" },
};

// Keys as XML elements and attributes write them, and names holding a secret word with "key" after it.
Case const element_attribute_and_compound_keys[] = {
    { R"(<property name="accessToken">X</property>)", R"(<property name="accessToken">***redacted***</property>)" },
    { R"(<entry key="accessToken">X</entry>)", R"(<entry key="accessToken">***redacted***</entry>)" },
    { R"(<setting value="X" name="password"/>)", R"(<setting value="***redacted***" name="password"/>)" },
    { R"(<option name="password" type="string" value="X"/>)",
      R"(<option name="password" type="string" value="***redacted***"/>)" },
    // A secret in an attribute between the one that names the key and its value is masked too.
    { R"(<option name="password" note="token=X" value="Y"/>)",
      R"(<option name="password" note="token=***redacted***" value="***redacted***"/>)" },
    // Two such elements on one line: the first one's value is masked too.
    { R"(<option name="password" n="n" value="X"/><option name="token" a="b" value="Y"/>)",
      R"(<option name="password" n="n" value="***redacted***"/><option name="token" a="b" value="***redacted***"/>)" },
    { R"(<password value="X"/>)", R"(<password value="***redacted***"/>)" },
    { "export AWS_SECRET_ACCESS_KEY=X", "export AWS_SECRET_ACCESS_KEY=***redacted***" },
    { "secret_key_base = X", "secret_key_base = ***redacted***" },
};

// What follows a value, in each encoding of its syntax, and names that only start with an issuer's prefix.
Case const tails_and_prefixed_names[] = {
    { R"(authToken\u003dX\u0026ver\u003d2)", R"(authToken\u003d***redacted***\u0026ver\u003d2)" },
    { "access_token%3DX%26v%3D2", "access_token%3D***redacted***%26v%3D2" },
    { "refreshToken=X&expires=3600", "refreshToken=***redacted***&expires=3600" },
    { "Token{value=X, expires=KEEP13}", "Token{***redacted***, expires=KEEP13}" },
    { "Session[user=Steve, accessToken=X, uuid=0f1e2d3c]",
      "Session[user=Steve, accessToken=***redacted***, uuid=0f1e2d3c]" },
    { "Loading resource pack sk-fabric-api-texture-pack-v2", "Loading resource pack sk-fabric-api-texture-pack-v2" },
    { "xoxb-integration-mod-for-slack-1.2.jar", "xoxb-integration-mod-for-slack-1.2.jar" },
    { "AIzaFolderMod-utilities-and-more-2", "AIzaFolderMod-utilities-and-more-2" },
    { "github_pat_notes_for_the_readme_file.txt", "github_pat_notes_for_the_readme_file.txt" },
};

// A key, a plain '=' and a word, read in one go, then the keys right after it: what follows the word, or the word
// itself, makes each of these something else, read by the general rules.
Case const plain_pair_lookalikes[] = {
    { "token=Bearer", "token=Bearer" }, // A scheme: its credentials are on the next line.
    { "access_token=true&code=x", "access_token=true&code=***redacted***" },
    { "href=&quot;/login?token=abc&quot;&gt;", "href=&quot;/login?token=***redacted***&quot;&gt;" }, // Its quote ends it.
    { "--accessToken=abc&session=4", "--accessToken=***redacted***&session=4" },
    { "token=abc&=1", "token=***redacted***" },
    { "x secret\":\"abc\"", "x secret\":\"abc\"" }, // No key quoted.
    { R"({"password": "null"})", R"({"password": "null"})" },
    { R"(<Bearer value = "x"/>)", R"(<Bearer value = "***redacted***"/>)" },
    { "Bearer Bearer", "Bearer Bearer" }, // The credentials are on the next line.
    // The mark before the next key tells its syntax: a record's field after ',' ends at no '&', a query's parameter
    // after '&' at no ','.
    { "{token=a,password=b&Q,n=1}", "{token=***redacted***,password=***redacted***,n=1}" },
    { "token=a&password=b,n=1", "token=***redacted***&password=***redacted***" },
    // An option's or a scheme's value of words joined by dots, read to its blank: null first with no letter after is
    // none, a mark or an escape inside goes to the general rules, and a plural option takes a list.
    { "--accessToken null. rest", "--accessToken null. rest" },
    { "--accessToken a.b%2Ec d", "--accessToken ***redacted*** d" },
    { "Bearer a.b\"c d", "Bearer ***redacted*** d" },
    { "--accessTokens a.b", "--accessTokens a.b" },
    // A header's value is masked with its scheme to the header's end, whatever the scheme; in a record, to its close.
    { "Authorization: Basic abc def", "Authorization: ***redacted***" },
    { "{Authorization: Bearer Bearer x,a=1}", "{Authorization: ***redacted***}" },
    // Only closing brackets after a key's ':' are no value; a letter after them, or a blank first, is one.
    { "Unexpected token:}x at", "Unexpected token:***redacted*** at" },
    { "Unexpected token: abc at", "Unexpected token: ***redacted*** at" },
    // A quoted scheme with a ':' after it is a key; with a ',' or a closing bracket after it, none.
    { R"({"Bearer": "x"})", R"({"Bearer": "***redacted***"})" },
    // A scheme as a secret's value holds credentials, never a challenge's parameters (WWW-Authenticate's realm="x").
    { R"(token: Bearer j8="ab)", "token: Bearer ***redacted***" },
    { R"(--session Bearer j8="@@@4)", "--session Bearer ***redacted***" },
};

// An Authorization header's value, from after its name to the header's end, whatever the scheme and whatever it
// holds; inside a quotation or a bracket, to the close of what opened it. Then a quoted value's glued tail and a raw
// quotation mark inside a query's value. Each of these showed a hash, a signature or a part of the credentials.
Case const headers_to_their_end[] = {
    { R"([12:00:00] [HttpClient/DEBUG]: >> Authorization: Digest username="steve", realm="api", nonce="dcd98b71", )"
      R"(uri="/v1/x", response="6629fae49393a05397450978507c4ef1", opaque="5ccc069c")",
      "[12:00:00] [HttpClient/DEBUG]: >> Authorization: ***redacted***" },
    { "Authorization: AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20261218/us-east-1/s3/aws4_request, "
      "SignedHeaders=host;x-amz-date, Signature=fe5f80f77d5fa3beca038a248ff027d0445342fe2855ddc963176630326f1024",
      "Authorization: ***redacted***" },
    { R"(Authorization: OAuth oauth_consumer_key="xvz1evFS4wEEPTGEFPHBog", oauth_signature_method="HMAC-SHA1", )"
      R"(oauth_signature="tnnArxj06cWHq44gCs1OSKk%2FjY%3D", oauth_version="1.0")",
      "Authorization: ***redacted***" },
    { "Authorization: Bearer abc def", "Authorization: ***redacted***" },
    { "authorization: bearer ab''cd", "authorization: ***redacted***" },
    { "Authorization: Token abc''def", "Authorization: ***redacted***" },
    { "PROXY-AUTHORIZATION: Basic c3RldmU6aHVudGVyMg== (proxy.example.net:3128) [sent]",
      "PROXY-AUTHORIZATION: ***redacted***" },
    { R"(curl -H "Authorization: Bot MTE4Mzc0NjE1MjAzNzQ2MTUyMA.GhT2xQ.b7YwQxq9z3LmN8pR2sT4uV6wX0yZ1aB2cD" )"
      R"(-H "Content-Type: application/json" https://discord.com/api/v10/channels)",
      R"(curl -H "Authorization: ***redacted***" -H "Content-Type: application/json" https://discord.com/api/v10/channels)" },
    { R"({"level":"debug","msg":"sent Authorization: Digest username=\"steve\", response=\"6629fae4\"","n":1})",
      R"({"level":"debug","msg":"sent Authorization: ***redacted***","n":1})" },
    { R"({"cmd":"curl -H \"Authorization: Bearer abc def\" https://example.net"})",
      R"({"cmd":"curl -H \"Authorization: ***redacted***\" https://example.net"})" },
    { R"(-H 'Proxy-Authorization: Digest username="steve", response="6629fae4"' -v)",
      "-H 'Proxy-Authorization: ***redacted***' -v" },
    { R"(Headers{Authorization=Digest username="steve", response="6629fae4"}, retries=3)",
      "Headers{Authorization=***redacted***}, retries=3" },
    { R"(http-outgoing-0 >> "Proxy-Authorization: Negotiate YIIGhgYGKwYBBQUCoIIGejCCBnag, x=1[\r][\n]")",
      R"(http-outgoing-0 >> "Proxy-Authorization: ***redacted***[\r][\n]")" },
    { "GET /auth?user=steve&client_secret=Lq1685x\"Rz1685y&lang=en",
      "GET /auth?user=steve&client_secret=***redacted***&lang=en" },
    { "GET /auth?user=steve&client_secret=\"Lq1685x\"Rz1685y&lang=en",
      "GET /auth?user=steve&client_secret=\"***redacted***\"***redacted***&lang=en" },
    { "password:=\"\"eyJhbGciOiJIUzI1NiJ9", "password:=\"\"***redacted***" },
    { "--password='Tulip77'xQzz9 --user steve", "--password='***redacted***'***redacted*** --user steve" },
};

// Lines as a stream prints them, and each masked.
struct StreamCase {
    std::vector<std::string_view> lines;
    std::vector<std::string_view> masked;
};

StreamCase const values_on_the_next_line[] = {
    { { R"(  "access_token":)", R"(      "X",)" }, { R"(  "access_token":)", R"(      "***redacted***",)" } },
    { { "accessToken=", "X" }, { "accessToken=", "***redacted***" } },
    { { "Authorization: Bearer", "X" }, { "Authorization: Bearer", "***redacted***" } },
    { { "--accessToken", "", "X" }, { "--accessToken", "", "***redacted***" } },
    // A YAML block's indicator, with its chomping too, leaves the value to the next line.
    { { "password: |", "  X" }, { "password: |", "  ***redacted***" } },
    { { "token: >-", "  X" }, { "token: >-", "  ***redacted***" } },
    // A quoted value the line's end cut open, to its closing mark.
    { { "password: \"abc def", "ghi\" rest" }, { "password: \"***redacted***", "***redacted***\" rest" } },
    { { R"({"rcon.password":)", R"(  "X"})" }, { R"({"rcon.password":)", R"(  "***redacted***"})" } },
    // The quotation mark before the last key closes the value masked whole: masked, the key stands first in its
    // message, as masking again reads it.
    { { "auth:' . token:j auth:'token:", "r" }, { "auth:'***redacted***'token:", "***redacted***" } },
    // A next line without a letter or digit holds no value, though a search there once took another's answer; with
    // a key inside the open value, masking again masked it.
    { { "a&token=", "-&" }, { "a&token=", "-&" } },
    { { "&--accessToken='token=", ".&" }, { "&--accessToken='***redacted***", ".&" } },
    // A parameter's quoted value is none: an issuer's token masked in it at the line's end leaves nothing open,
    // masked again neither.
    { { "sig=:\"xoxb-1234567890-0987654321-abcdef", "eyJ a\"b c" }, { "sig=:\"***redacted***", "eyJ a\"b c" } },
    // A private key printed over several lines: each base64 line of its body, behind its log prefix too, to the END
    // line or a line of anything else (a key cut short); a public key and a certificate stay.
    { { "-----BEGIN RSA PRIVATE KEY-----", "MIIEowIBAAKCAQEAx4fQ0nq1", "Zm9vYmFy+/8=",
        "-----END RSA PRIVATE KEY-----" },
      { "-----BEGIN RSA PRIVATE KEY-----", "***redacted***", "***redacted***", "-----END RSA PRIVATE KEY-----" } },
    { { "[12:00:00] [main/INFO]: -----BEGIN OPENSSH PRIVATE KEY-----", "[12:00:00] [main/INFO]: b3BlbnNzaC1rZXktdjE",
        "[12:00:00] [main/INFO]: -----END OPENSSH PRIVATE KEY-----" },
      { "[12:00:00] [main/INFO]: -----BEGIN OPENSSH PRIVATE KEY-----", "[12:00:00] [main/INFO]: ***redacted***",
        "[12:00:00] [main/INFO]: -----END OPENSSH PRIVATE KEY-----" } },
    { { "auth:'x -----BEGIN PRIVATE KEY-----", "F44Q8WQ84", "-----END PRIVATE KEY-----" }, // Past a value left open.
      { "auth:'***redacted***", "***redacted***", "-----END PRIVATE KEY-----" } },
    { { "-----BEGIN EC PRIVATE KEY-----", "MHcCAQEEIIrYSSNQFaA2Hwf1", "[12:00:01] [main/INFO]: Loaded 5 mods",
        "QUJD" },
      { "-----BEGIN EC PRIVATE KEY-----", "***redacted***", "[12:00:01] [main/INFO]: Loaded 5 mods", "QUJD" } },
    // An encrypted one in the older form: its headers and the one blank line after them keep the block open, a
    // header's line read as any other; its body is masked.
    { { "-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED", "DEK-Info: AES-128-CBC,0123456789ABCDEF", "",
        "MIIEowIBAAKCAQEAx4fQ0nq1", "", "QUJD" },
      { "-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED", "DEK-Info: AES-128-CBC,0123456789ABCDEF", "",
        "***redacted***", "", "QUJD" } },
    { { "-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED token=X", "", "MIIEowIBAAKCAQEAx4fQ0nq1" },
      { "-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED token=***redacted***", "", "***redacted***" } },
    { { "[12:00:00] [main/INFO]: -----BEGIN RSA PRIVATE KEY-----", "[12:00:00] [main/INFO]: Proc-Type: 4,ENCRYPTED",
        "[12:00:00] [main/INFO]: DEK-Info: DES-EDE3-CBC,0123456789ABCDEF", "[12:00:00] [main/INFO]: ",
        "[12:00:00] [main/INFO]: MIIEowIBAAKCAQEAx4fQ0nq1" },
      { "[12:00:00] [main/INFO]: -----BEGIN RSA PRIVATE KEY-----", "[12:00:00] [main/INFO]: Proc-Type: 4,ENCRYPTED",
        "[12:00:00] [main/INFO]: DEK-Info: DES-EDE3-CBC,0123456789ABCDEF", "[12:00:00] [main/INFO]: ",
        "[12:00:00] [main/INFO]: ***redacted***" } },
    { { "-----BEGIN PUBLIC KEY-----", "MIIBIjANBgkqhkiG9w0BAQEF", "-----BEGIN CERTIFICATE-----",
        "MIIDdzCCAl+gAwIBAgIE" },
      { "-----BEGIN PUBLIC KEY-----", "MIIBIjANBgkqhkiG9w0BAQEF", "-----BEGIN CERTIFICATE-----",
        "MIIDdzCCAl+gAwIBAgIE" } },
};

StreamCase const values_after_a_log_prefix[] = {
    // Each layout of a log line's prefix: a loader's with its logger, logback's, java.util.logging's second line.
    { { "[15Dec2026 13:08:47.184] [main/INFO] [cpw.mods.modlauncher.Launcher/]: accessToken:",
        "[15Dec2026 13:08:47.185] [main/INFO] [cpw.mods.modlauncher.Launcher/]: Kq8vT2mX9pL4rW7zQ1" },
      { "[15Dec2026 13:08:47.184] [main/INFO] [cpw.mods.modlauncher.Launcher/]: accessToken:",
        "[15Dec2026 13:08:47.185] [main/INFO] [cpw.mods.modlauncher.Launcher/]: ***redacted***" } },
    { { "12:00:00.123 [main] INFO net.example.Auth - refresh_token:", "12:00:00.124 [main] INFO net.example.Auth - X" },
      { "12:00:00.123 [main] INFO net.example.Auth - refresh_token:",
        "12:00:00.124 [main] INFO net.example.Auth - ***redacted***" } },
    { { "Dec 15, 2026 12:00:00 PM net.example.Auth login", "INFO: client_secret:", "INFO: Kq8vT2mX9pL4rW7zQ1" },
      { "Dec 15, 2026 12:00:00 PM net.example.Auth login", "INFO: client_secret:", "INFO: ***redacted***" } },
    { { "2026-12-15T12:00:00.123Z INFO password =", "2026-12-15T12:00:01.456Z INFO hunter2hunter2" },
      { "2026-12-15T12:00:00.123Z INFO password =", "2026-12-15T12:00:01.456Z INFO ***redacted***" } },
    { { "[12:00:00] [main/INFO]: accessToken:", "[12:00:00] [main/INFO]: X" },
      { "[12:00:00] [main/INFO]: accessToken:", "[12:00:00] [main/INFO]: ***redacted***" } },
    { { "2026-12-15 12:00:00 DEBUG refresh_token =", "2026-12-15 12:00:00 DEBUG X" },
      { "2026-12-15 12:00:00 DEBUG refresh_token =", "2026-12-15 12:00:00 DEBUG ***redacted***" } },
    { { "arg: --accessToken", "arg: X" }, { "arg: --accessToken", "arg: ***redacted***" } },
    { { "arg[12]=--accessToken", "arg[13]=X" }, { "arg[12]=--accessToken", "arg[13]=***redacted***" } },
    { { "[stdout] -Dx.accessToken=", "[stdout] -Dnext.option=X" },
      { "[stdout] -Dx.accessToken=", "[stdout] ***redacted***" } },
    { { "[12:00:00] [main/INFO]: accessToken:", "[12:00:01] [main/INFO]: ", "[12:00:02] [main/INFO]: \"X\"," },
      { "[12:00:00] [main/INFO]: accessToken:", "[12:00:01] [main/INFO]: ",
        "[12:00:02] [main/INFO]: \"***redacted***\"," } },
    // Masked in a thread's name, it leaves the prefix one, as masking again reads it: the value follows the prefix.
    { { "refresh_token:", "[12:00] [M.R3_BL2.-CZabcdefghik0123567901abcdefghik0123567901] done" },
      { "refresh_token:", "[12:00] [***redacted***] done" } },
    { { "[12:00:00] [main/INFO]: token:", "[12:00:01] [ghp_abcdefghik0123567901abcd/INFO]: Loaded 5 mods" },
      { "[12:00:00] [main/INFO]: token:", "[12:00:01] [***redacted***/INFO]: Loaded 5 mods" } },
    { { "[12:00:00] [main/INFO]: accessToken:", "[12:00:01] [sk-abcdefghik0123567901abcd]: X" },
      { "[12:00:00] [main/INFO]: accessToken:", "[12:00:01] [***redacted***]: ***redacted***" } },
    // So did an address's password there, whether the value after the prefix is masked or not.
    { { "[12:00:00] [main/INFO]: accessToken:", "[12:00:01] [Fetch https://steve:hunter22@example.net/INFO]: X" },
      { "[12:00:00] [main/INFO]: accessToken:",
        "[12:00:01] [Fetch https://steve:***redacted***@example.net/INFO]: ***redacted***" } },
    { { "accessToken:", "[12:00:01] [Fetch https://steve:hunter22@example.net/INFO]: Loaded 5 mods" },
      { "accessToken:", "[12:00:01] [Fetch https://steve:***redacted***@example.net/INFO]: Loaded 5 mods" } },
    // A mask shorter than that password moves the words after it: they were once looked for past the line's end.
    { { "[12:00:00] [main/INFO]: token=", "[12:00:01] [https://steve:correcthorsebatterystaplecorrecthorse@h]: abc x" },
      { "[12:00:00] [main/INFO]: token=", "[12:00:01] [https://steve:***redacted***@h]: abc x" } },
    { { "--accessToken 'abc", "arg: x' --accessToken", "arg: 'Kq8vT2mX9pL4rW7zQ1'" },
      { "--accessToken '***redacted***", "***redacted***' --accessToken", "arg: '***redacted***'" } },
    { { "--accessToken 'abc", "arg: x' --session", "arg: [abc" },
      { "--accessToken '***redacted***", "***redacted***' --session", "arg: [***redacted***" } },
    // Prose, and a line of its own key.
    { { "Asked for a token:", "max_tokens=512" }, { "Asked for a token:", "max_tokens=512" } },
    { { "Asked for a token:", "[12:00:05] [main/INFO]: Loaded 5 mods" },
      { "Asked for a token:", "[12:00:05] [main/INFO]: Loaded 5 mods" } },
    { { "accessToken=", "X rest" }, { "accessToken=", "X rest" } },
};

// A key at a line's end: in prose, its next line's value only when it looks random; an option's value whatever
// follows it; after a prefix as long as a thread's name makes it, or an argument's index after a label.
StreamCase const values_a_key_carries[] = {
    { { "[12:00:00] [main/WARN]: Failed to refresh token:", "[12:00:00] [main/INFO]: Stopping!" },
      { "[12:00:00] [main/WARN]: Failed to refresh token:", "[12:00:00] [main/INFO]: Stopping!" } },
    { { "[12:00:00] [main/WARN]: Failed to refresh token:", "[12:00:00] [main/INFO]: s3cr3tV4lue" },
      { "[12:00:00] [main/WARN]: Failed to refresh token:", "[12:00:00] [main/INFO]: ***redacted***" } },
    { { "X-Auth-Token:", "", "[12:00:00] [main/INFO]: 42" },
      { "X-Auth-Token:", "", "[12:00:00] [main/INFO]: ***redacted***" } }, // A secret's key alone labels the value.
    { { "FAKEGAME arg[12]=--accessToken", "FAKEGAME arg[13]=X" },
      { "FAKEGAME arg[12]=--accessToken", "FAKEGAME arg[13]=***redacted***" } },
    { { "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: accessToken:",
        "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: s3cr3tV4lue" },
      { "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: accessToken:",
        "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: ***redacted***" } },
    { { "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: accessToken:",
        "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: Loaded 5 mods" },
      { "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: accessToken:",
        "[12:00:00] [OkHttp https://session.example.com/session/game/hasJoined/check/DEBUG]: Loaded 5 mods" } },
    { { "--accessToken", "X --version 1.20.1" }, { "--accessToken", "***redacted*** --version 1.20.1" } },
    // A thread's name holds any mark but brackets.
    { { "[10:34:45] [Netty Client IO #2/WARN]: Authorization: Bearer", "[10:34:45] [Netty Client IO #2/WARN]: X" },
      { "[10:34:45] [Netty Client IO #2/WARN]: Authorization: Bearer",
        "[10:34:45] [Netty Client IO #2/WARN]: ***redacted***" } },
    { { R"({"session":)", R"(  "Kq8vT2mX9pL4rW7zQ1"})" }, { R"({"session":)", R"(  "***redacted***"})" } },
    { { "[12:00:00] [main/INFO]: auth:", "[12:00:00] [main/INFO]: Kq8vT2mX9pL4rW7zQ1" },
      { "[12:00:00] [main/INFO]: auth:", "[12:00:00] [main/INFO]: ***redacted***" } },
    { { "[12:00:00] [main/INFO]: session:", "[12:00:00] [main/INFO]: 4" },
      { "[12:00:00] [main/INFO]: session:", "[12:00:00] [main/INFO]: 4" } },
    // A label that is a key by its value's shape masks that value by its own rules when the carried key keeps it.
    { { "auth: the token:", "auth: correcthorsebatterystaple" }, { "auth: the token:", "auth: ***redacted***" } },
    // A label of marks and digits is no logger's: its digits left out, "[" and "4[" once read as one label, and the
    // credentials' first bytes stayed as the value line's prefix.
    { { "[ Authorization: Bearer", "4[=[[abc" }, { "[ Authorization: Bearer", "***redacted***" } },
};

// A dedicated server's console repeats a player's command: a login plugin's password is masked in every reader.
Case const password_commands[] = {
    { "[12:00:00] [Server thread/INFO]: Steve issued server command: /login Sunfl0wer88",
      "[12:00:00] [Server thread/INFO]: Steve issued server command: /login ***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Steve issued server command: /register Sunfl0wer88 Sunfl0wer88",
      "[12:00:00] [Server thread/INFO]: Steve issued server command: /register ***redacted*** ***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Steve issued server command: /changepassword Sunfl0wer88 Tulip77",
      "[12:00:00] [Server thread/INFO]: Steve issued server command: /changepassword ***redacted*** ***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Alex issued server command: /l hunter2",
      "[12:00:00] [Server thread/INFO]: Alex issued server command: /l ***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Steve issued server command: /list",
      "[12:00:00] [Server thread/INFO]: Steve issued server command: /list" },
    { "[12:00:00] [Server thread/INFO]: Steve issued server command: /tp Alex", // Other commands keep their words.
      "[12:00:00] [Server thread/INFO]: Steve issued server command: /tp Alex" },
    { "[12:00:00] [Server thread/INFO]: <Steve> how do I /login here?",
      "[12:00:00] [Server thread/INFO]: <Steve> how do I /login here?" },
};

// Text no program prints: keys inside quoted values inside cookie lists, masks already in the input, quotation marks
// of one kind inside the other's. Their exact masking is no promise; the masking must not fail, must read each byte
// a bounded number of times, and masking its output again must never show what it hid.
std::string_view const constructed_lines[] = {
    "token:password: &a=Kq8vT2mX9pL4rW7zQ1 x",
    "code=M.C5,07&grant_type=authorization_code",
    "code=abc;def=ghi&grant_type=a",
    "password=sig =abc&",
    "code:'?session=0123456789abcdef'x&",
    "--accessToken, a]b],",
    "password=\"Bearer\n[\"X\"]\" rest",
    "Cookie: a=-=' x",
    "Cookie: a=-=\" x\"y",
    "Cookie=Bearer -=' 9'L",
    "Cookie=[n=Password=a] t=2",
    "Cookie=[a=[]Token=8]",
    "Cookie=[a= \"3=]\"Token=2]",
    "Cookie=[a=,token=]x n=x",
    "Cookie: a=b --accessToken -=' 9'L",
    "Cookie: a='_=-'2 b",
    "Cookie: a=%22_=-%222 b; c=d",
    "Cookie=[_=:\"3 '_=]\"a]'",
    "Cookie=[a=a\" 'a=a\"]o=r'",
    "Authorization:n, token:Bearer, session=XBL3a0[12a00a00]",
    "auth:\"auth:\"auth:'t:\"h'auth:\"auth:'t:\"x'auth:'token:h'r\nh'",
    "auth:'token:b'c auth:'auth:\"x\"token=b'c auth:'auth:\"x\"token=b'c\nx'",
    "auth:\"auth:'token:h'***redacted*** auth:\"auth:'token:h'***redacted*** auth:\"u\"\nh'",
    "Cookie: a=b . Token[type=bearer, value=x;y=z]",
    "Cookie: a=b /login?sessionId=abc;def",
    "Cookie: ghp_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8=X; b=c",
    "Cookie: theme=true=' rest",
    "Cookie: Token[a=x,b=y]",
    "\"accessToken\":\n[\":x {\"authorization\":[\"Bearer a]b c\"]}",
    "<auth>x password=it's-abc<def more",
    "token=x,accessToken=Bearer abc",
    "token=x,password= abc",
    "token=x,Authorization=Basic abc",
    "token=x,Cookie: a=b",
    "password=abc,Token:\"secret words here\" tail",
    "password=abc,Token::'secret words here' tail",
    "password=abc,token=%22secret words here%22 tail",
    R"(password=abc,"token":"secret words here"tail)",
    R"(token:a"token":"c "a)",
    R"(auth:atokresain"token":"n***redacted***)",
    R"(auth:atokresain"token":"n***redacted***" b)",
    "auth:'g{password=ab&c='Kq8vT2mX9pL4rW7zQ1}",
    "token=x,Cookie: session= Kq8vT2mX9pL4rW7zQ1",
    "token=x,Cookie: credentials=;Kq8vT2mX9pL4rW7zQ1",
    R"(key=\"key=aaaaaaaaaaaaaaua Cookie:\"key=: Laaaaaaaaaaaaaaa)",
    "a=1, secret:--accessToken,X=1",
    "a=1, secret:--accessToken, X=1 rest",
    ",session:(&--accessToken, n:",
    "Cookie=[u=x)]s t=o",
    "token=x, session=abcdefghi0123,n=1",
    "token=ghp_g9J0k1L2m3N4o5P6q7R8, key: cket\"[:Cookie,a:",
    "o://:&token:a/&@",
    "token=true&ghp_0123456789abcdefghijABCDEFGHIJklmnop=x rest",
    "Token{,ghp_0123456789abcdefghijABCDEFGHIJklmnop=x}",
    "Cookie: token=abc&session=b",
    "{token=abc,ghp_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8=1}",
    "token=abc&ghp_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8=1 end",
    "[--session=--accessToken,n=1]",
    "token:Bearer --token=t&n=",
    R"({"password": """x y"""})",
    R"(Bearer Bearer realm="x")",
    "{a=1,Bearer Bearer Bearer },e",
    "--accessToken a.b] x",
};

std::vector<std::string_view> const constructed_streams[] = {
    { "auth:\"a 1} :'utxxauth:\"auth:'u", "n:a" },
    { "password: \"note auth:'k", "'Kq8vT2mX9pL4rW7zQ1" },
    { "<auth>apassword: \"0123", "ab cd\" rest" },
    { "auth:'one token:abc'd more", "x' y" },
    { "auth:'x' auth:'one token:abc'd more", "x' y" },
    { "auth:\"auth:'token:ab'***redacted***", "x' y" },
    { "auth:\"auth:'token:h'x\"u", "h' y" },
    { "auth:'auth:steve:'pw 'token:\"x", "hello1234" },
    { "auth:'auth:y'ab'cdefghijklmn 'token:\"x", "hello1234" },
    { "auth:'Bearer a''j \\\\'", "Kq8vT2mX9pL4rW7zQ1" },
    { "auth:'token:ab'auth:\";password=cd'ef\"", "h' y" },
    { "auth:\"Kq8vT2mX9pL4 auth:\"auth:'t:token:", "correcthorsebatterystaple" },
    { "auth:'token:ab'cd auth:'token:ab'ef", "x' y" },
    { "auth:'auth:'token:ab'cd auth:'token:ab'ef", "x' y" },
    { "auth:\"auth:'auth:\"steve:'pw\"auth:\"token:ab\"cd", "x\" y" },
    { "auth:\"auth:\"auth:'steve:\"pw'auth:\"auth:'token:ab'\"cd", "x\" y" },
    { "auth:'auth:\"auth:\"auth:h:\"auth :'auth:'auth:d'ataaaaauth:'aa", "[5" },
    { "token:\"auth:'auth:ahu'a\"Cpaibbbbbb token:\"?token:", "a1%aaaL&" },
    { "auth:'auth:'auth:steve:'pw x auth:'auth:'token:auth:'h'ab&.t=", "Kq8vT2mX9pL4rW7zQ1" },
    { "auth:\"auth:'token:\"auth:'token:h'n V:\"auth:'token:h'*t", "x'y" },
    { "auth:'auth:steve:'pw", "[x" },
    { "auth:'auth:auth:'a=bcdefghijklmnopq", "[x" },
    { "auth:'auth:\"x\"token=b'c", "x' y" },
    { "auth:'auth:'auth:\"x\"token=b'c", "x' y" },
    { "auth:\"auth:\"auth:\"auth:' token:'***redacted***:\"", "d\"" },
    { "auth:\"auth:'***redacted***auth:'auth:\"token:\"=***redacted***'g", "r '" },
    { "auth:'***redacted*** password=ab'cd", "x' y" },
    { "auth:'token:h'a auth:\"x code=Q\"&l", "h\" y" },
    { "auth:\"auth:'x auth:\"token=F'y\"", "a' z" },
    { "auth:\"auth:'auth:\"x\"token=b'c", "b'" },
    { "auth:\"auth:'token:h'***redacted***auth:\" ?code=F'***redacted***\"", "h'" },
    { "auth:\"auth:'auth:\"a:'auth:\"a\"auth:n:'u", "h'" },
    { "auth:\"abcdef ghijauth:\"auth:'x", "abcdefghijklmnop" },
    { "auth:'aaaeacode aauth:'token:\"n", "a" },
    { "auth:'auth:\"x'abcdefghijklmn\"auth:'x", "abcdefghijklmnop" },
    { "token=x,Cookie: auth=", "Kq8vT2mX9pL4rW7zQ1" },
    { "auth:'auth:abcdauth:'efg'hi", "x' y" },
    { "auth:'auth:ab'cdefghijklmnop1 token:", "x' y" },
    { "auth:'auth:ab'cdefghijklmnop1,token:", "x' y" },
    { "auth:'auth:auth:'apassword: \"0123", "ab'cd\" rest" },
    { "auth:'auth:ab'cdefghijklmnop1 dauth:'xx . Authorization: Bearer", "X" },
    { "token::\"*x auth:'Bx auth::\"*x . \"access_token\":", "  \"X\"," },
    { "token:\"auth:'auth:'auth:'auth:'n", "r" },
    { "--accessToken 'ticket=", "k rest" },
    { "Bearer \"sessionId=", "n" },
    { "Authorization: 'auth=", "x" },
    { "auth:'one two three ?token:", "&Kq8vT2mX9pL4rW7zQ1" },
    { "auth:'token=", "['k', 'v'] tail' more" },
    { "auth:'auth:", "[''t]j'" },
    { R"(token:"passwd=)", R"(\""auth:'; \"code=code=:"'t")" },
    { R"(token:"password=)", R"(\""auth:'\"codeacoaautha"'token:"u)" },
    { R"(auth:'token:H'c auth:"auth:)", R"('  "aa0uthaaautha't")" },
    { "Authorization:", "Basic token=\"abc def" },
    { "refresh_token:", "[12:00 Renewed eyJhbGciOiJSUzI1NiJ9.eyJ4dWlkIjoiMSJ9.c2lnbmF0dXJl for steve] done" },
    { " auth:'a", "[5:] [ghp_abcdefghik0123567901d] Kq8vT2mX9pL4rW7zQ1" },
    { "token:", "[12:00:00] [x-custom-key: 0123456789abcdefXYZ]: x" },
    { "--accessToken 'abc", "arg: --accessToken", "arg: X" },
    { "--accessToken 'abc", "arg: x' --session", "arg: null" },
    { "password=token:'abc", "arg: x' --session", "arg: Kq8vT2mX9pL4rW7zQ1" },
    { R"(tokens: ["a", "accessToken":)", R"(  "X",)" },
    { "auth:'B://eyJhbGciOiJIUzI1NiJ9.eyJ4In0.c2ln", "correcthorsebatterystaple" },
    { "[2:] [token:]Q] auth:'e", "[2" },
    { "[1E :] [token:]a] auth:'d", "[2" },
    { "[12:00:00] [eyJhbGciOiJIUzI1NiJ9.eyJ4In0.c2ln/INFO]: token:", "[12:00:00] [main/INFO]: hello" },
    { "x&\"@:access_token= \"sessionId:", "setting" },
    { "auth:", "'x password:\"ab'cd", "'Kq8vT2mX9pL4rW7zQ1" },
    { "Bearer", "Bearer [ x]token:", "abc" },
    { "2[3]=Authorization: Bearer", "4[8]=[abc" },
};

// A plainly named secret's value is hidden whole, wherever its own bytes would seem to end it: a header's scheme no
// row names, an encoded quotation mark, a backslash, a bracket, a record's '&' and '='. Each of these showed its
// value's tail or all of it.
Case const values_hidden_whole[] = {
    { "> POST /api/channels/1/messages Authorization: Bot MTE4Mzc0NjE1MjAzNzQ.GhT2xQ.b7Yw",
      "> POST /api/channels/1/messages Authorization: ***redacted***" },
    { "Authorization: OAuth 7c2b1f0e9d8a", "Authorization: ***redacted***" },
    { "Authorization: SSWS 00QCjAl4MlV-WPXM", "Authorization: ***redacted***" },
    { "Authorization: Splunk 6f1c2b3a-0d9e", "Authorization: ***redacted***" },
    { "Authorization: Client-ID 2b7e151628aed2a6", "Authorization: ***redacted***" },
    { "Proxy-Authorization: Bot MTE4Mzc0NjE1MjAz", "Proxy-Authorization: ***redacted***" },
    { "[12:00:00] [HttpClient/DEBUG]: Headers{Authorization=Bot MTE4Mzc0NjE1MjAz, Accept=application/json}",
      "[12:00:00] [HttpClient/DEBUG]: Headers{Authorization=***redacted***}" }, // A header map: to its close.
    { "password=abc%22defghijkl", "password=***redacted***" },
    { "session=abc%22defghijklmn", "session=***redacted***" },
    { "POST /login user=steve&password=p%40ss%22w0rd%21Zq9&remember=1",
      "POST /login user=steve&password=***redacted***&remember=1" },
    { "password=abc%27defghijkl now", "password=***redacted*** now" },
    { "token := \"Zx81Qw72Er63Ty54\"", "token := \"***redacted***\"" },
    { "[12:00:00] [main/INFO]: Slack webhook https://hooks.example/services/T0/B0/XXXX returned 404",
      "[12:00:00] [main/INFO]: Slack webhook ***redacted*** returned 404" },
    { "Using webhook https://hooks.example/services/T0/B0/XXXX", "Using webhook ***redacted***" },
    { "Fetching https://u:Ab3dEf7h\\Jk9mNp2q@host/repo", "Fetching https://u:***redacted***@host/repo" },
    { "session=Ab3dEf7h[Jk9mNp2q", "session=***redacted***" },
    { "AccessToken(raw=EwBwA8l6BAAUkj7Nq2mV7cT0aB9sLw)", "AccessToken(***redacted***)" },
    { "Credentials[password=Tr0ub4dor&3=horse, user=steve]", "Credentials[password=***redacted***, user=steve]" },
    // A mark a secret ends with is its own, unless what it closes opened before it.
    { "password=hunter2) now", "password=***redacted*** now" },
    { "(password=hunter2) now", "(password=***redacted***) now" },
    { "\"password=hunter2\" now", "\"password=***redacted***\" now" },
};

// Forms of a secret no build hid: a token in an address's path, a storage connection string's keys, a login
// plugin's admin and alias commands, a secret whose value is a record holding it.
Case const secret_classes[] = {
    { "Posting to https://discord.com/api/webhooks/1183746152034/AbC-dEf_GhIjKlMnOp failed",
      "Posting to https://discord.com/api/webhooks/1183746152034/***redacted*** failed" },
    { "GET https://api.telegram.org/bot123456:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw/sendMessage?chat_id=5",
      "GET https://api.telegram.org/bot123456:***redacted***/sendMessage?chat_id=5" },
    { "DefaultEndpointsProtocol=https;AccountName=backups;AccountKey=Zm9vYmFy+/YmF6cXV4==;EndpointSuffix=core",
      "DefaultEndpointsProtocol=https;AccountName=backups;AccountKey=***redacted***;EndpointSuffix=core" },
    { "Endpoint=sb://x.servicebus.net/;SharedAccessKeyName=root;SharedAccessKey=c2VjcmV0a2V5MQ==",
      "Endpoint=sb://x.servicebus.net/;SharedAccessKeyName=root;SharedAccessKey=***redacted***" },
    { "BlobEndpoint=https://x.net/;SharedAccessSignature=sv=2022-11-02&sig=AbCdEf%2B12",
      "BlobEndpoint=https://x.net/;SharedAccessSignature=***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Admin issued server command: /authme register Steve Sunfl0wer88",
      "[12:00:00] [Server thread/INFO]: Admin issued server command: /authme register Steve ***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Admin issued server command: /authme changepassword Steve Tulip77",
      "[12:00:00] [Server thread/INFO]: Admin issued server command: /authme changepassword Steve ***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Steve issued server command: /reg Sunfl0wer88 Sunfl0wer88",
      "[12:00:00] [Server thread/INFO]: Steve issued server command: /reg ***redacted*** ***redacted***" },
    { "[12:00:00] [Server thread/INFO]: Steve issued server command: /cp Sunfl0wer88 Tulip77",
      "[12:00:00] [Server thread/INFO]: Steve issued server command: /cp ***redacted*** ***redacted***" },
    { R"("spring.datasource.password": {"value": "Tr0ub4dor", "origin": "application.yml:4:15"})",
      R"("spring.datasource.password": {"value": "***redacted***", "origin": "application.yml:4:15"})" },
    { "password: {value: Tr0ub4dor, origin: env}", "password: {value: ***redacted***, origin: env}" },
};

// A secret's key alone at its line's end labels the next line's value, whatever its shape; the common Java loggers'
// prefixes stay. Each of these showed the value.
StreamCase const values_a_lone_key_labels[] = {
    { { "Token:", "MASQ98" }, { "Token:", "***redacted***" } },
    { { "password:", "CorrectHorse" }, { "password:", "***redacted***" } },
    { { "[12:00:00] [main/INFO]: Password:", "[12:00:00] [main/INFO]: hunter2" },
      { "[12:00:00] [main/INFO]: Password:", "[12:00:00] [main/INFO]: ***redacted***" } },
    { { "2026-12-17T10:00:00.123Z INFO  net.example.auth.Refresh - refresh_token:",
        "2026-12-17T10:00:00.124Z INFO  net.example.auth.Refresh - Ab3dEf7hJk9mNp2q" },
      { "2026-12-17T10:00:00.123Z INFO  net.example.auth.Refresh - refresh_token:",
        "2026-12-17T10:00:00.124Z INFO  net.example.auth.Refresh - ***redacted***" } },
    { { "2026-12-17 10:00:00,123+01:00 [main] DEBUG net.example.Vault - secret:",
        "2026-12-17 10:00:00,124+01:00 [main] DEBUG net.example.Vault - hunter2" },
      { "2026-12-17 10:00:00,123+01:00 [main] DEBUG net.example.Vault - secret:",
        "2026-12-17 10:00:00,124+01:00 [main] DEBUG net.example.Vault - ***redacted***" } },
    // After prose ending in a key word, only a credential-shaped word.
    { { "[12:00:00] [main/WARN]: Failed to refresh token:", "[12:00:00] [main/INFO]: hunter" },
      { "[12:00:00] [main/WARN]: Failed to refresh token:", "[12:00:00] [main/INFO]: hunter" } },
};

// Each line of `table` masked as the table says.
// A server's and its services' consoles: a secret key alone at a line's end labels the next line's value after the
// same prefix; a .properties value goes on after a '\' at the line's end.
StreamCase const values_after_server_consoles[] = {
    { { "[02:15:30 INFO]: password:", "[02:15:30 INFO]: Tulip77!xQzz" },
      { "[02:15:30 INFO]: password:", "[02:15:30 INFO]: ***redacted***" } },
    { { "[02:15:31 WARN]: rcon.password =", "[02:15:31 WARN]: Tulip77!xQzz" },
      { "[02:15:31 WARN]: rcon.password =", "[02:15:31 WARN]: ***redacted***" } },
    { { "10:00:00.123 [main] INFO  net.example.Vault -- secret:",
        "10:00:00.124 [main] INFO  net.example.Vault -- Tulip77!xQzz" },
      { "10:00:00.123 [main] INFO  net.example.Vault -- secret:",
        "10:00:00.124 [main] INFO  net.example.Vault -- ***redacted***" } },
    { { "2026-12-17T10:00:00.123+01:00  INFO 4242 --- [           main] n.e.App                  : token:",
        "2026-12-17T10:00:00.125+01:00  INFO 4242 --- [           main] n.e.App                  : Tulip77!xQzz" },
      { "2026-12-17T10:00:00.123+01:00  INFO 4242 --- [           main] n.e.App                  : token:",
        "2026-12-17T10:00:00.125+01:00  INFO 4242 --- [           main] n.e.App                  : ***redacted***" } },
    { { "2026-12-17 10:00:00.123  INFO 4242 --- [lobby] [main] n.e.App : password:",
        "2026-12-17 10:00:00.125  INFO 4242 --- [lobby] [main] n.e.App : Tulip77!xQzz" },
      { "2026-12-17 10:00:00.123  INFO 4242 --- [lobby] [main] n.e.App : password:",
        "2026-12-17 10:00:00.125  INFO 4242 --- [lobby] [main] n.e.App : ***redacted***" } },
    { { "Dec 17 02:15:30 mc-host java[4242]: password:", "Dec 17 02:15:30 mc-host java[4242]: Tulip77!xQzz" },
      { "Dec 17 02:15:30 mc-host java[4242]: password:", "Dec 17 02:15:30 mc-host java[4242]: ***redacted***" } },
    { { "app.secret=\\", "    Tulip77xQzz" }, { "app.secret=\\", "    ***redacted***" } },
};

// A server admin's configuration, environment, commands and client logs: the names and forms they write secrets in.
Case const server_admin_secrets[] = {
    { "APP_KEY=base64:Qw8EOp4xTulip77", "APP_KEY=***redacted***" },
    { "export MASTER_KEY=Tulip77xQzz", "export MASTER_KEY=***redacted***" },
    { "LICENSE_KEY: 4F2A-99ZK-Tulip", "LICENSE_KEY: ***redacted***" },
    { "SIGNING_KEY=\"Tulip77!xQzz\" HMAC_KEY=Tulip77xQzz", "SIGNING_KEY=\"***redacted***\" HMAC_KEY=***redacted***" },
    { "AZURE_STORAGE_KEY=Qw8EOp4x/Tulip77== ENCRYPTION_KEY=Tulip77xQzz",
      "AZURE_STORAGE_KEY=***redacted*** ENCRYPTION_KEY=***redacted***" },
    { "Driver={ODBC Driver 17 for SQL Server};Server=db;UID=sa;PWD=Tulip77!xQzz;Database=mc",
      "Driver={ODBC Driver 17 for SQL Server};Server=db;UID=sa;PWD=***redacted***;Database=mc" },
    { "Server=db; Database=mc; Uid=sa; Pwd=Tulip77!xQzz", "Server=db; Database=mc; Uid=sa; Pwd=***redacted***" },
    { "GET /report?user=sa&pwd=Tulip77xQzz&fmt=csv", "GET /report?user=sa&pwd=***redacted***&fmt=csv" },
    { "pass: Tulip77!xQzz", "pass: ***redacted***" },
    { "requirepass Tulip77!xQzz", "requirepass ***redacted***" },
    { R"(<Connector port="8443" keystorePass="Tulip77!xQzz" truststorePass="Tulip77!xQzz"/>)",
      R"(<Connector port="8443" keystorePass="***redacted***" truststorePass="***redacted***"/>)" },
    { "creds=admin:Tulip77xQzz", "creds=***redacted***" },
    { "hook_url: https://hooks.example.net/services/T0/B0/Tulip77xQzz", "hook_url: ***redacted***" },
    { "GET /index.php?PHPSESSID=Tulip77xQzzabc", "GET /index.php?PHPSESSID=***redacted***" },
    { "sid=Tulip77xQzzabcdef12; Path=/", "sid=***redacted***; Path=/" },
    { "sshpass -p Tulip77!xQzz ssh steve@mc.example.net", "sshpass -p ***redacted*** ssh steve@mc.example.net" },
    { "docker login -u steve -p Tulip77!xQzz registry.example.net",
      "docker login -u steve -p ***redacted*** registry.example.net" },
    { "mysql -h db -u root -pTulip77!xQzz minecraft", "mysql -h db -u root -p***redacted*** minecraft" },
    { "curl -u steve:Tulip77!xQzz https://api.example.net/v1",
      "curl -u steve:***redacted*** https://api.example.net/v1" },
    { "redis-cli -a Tulip77!xQzz ping", "redis-cli -a ***redacted*** ping" },
    { "machine api.example.net login steve password Tulip77!xQzz",
      "machine api.example.net login steve password ***redacted***" },
    { "mongodb://app:Qw8E/Op4x==@db.example.net/minecraft", "mongodb://app:***redacted***@db.example.net/minecraft" },
    { "postgres://app:Qw8E#Op4x?z@db:5432/mc", "postgres://app:***redacted***@db:5432/mc" },
    // A web token longer than a value read again for its keys.
    { "code: eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJzdGV2ZSIsImV4cCI6MTc2NjAwMDAwMH0.c2lnbmF0dXJlMTIzNDU2",
      "code: ***redacted***" },
    { "signature=eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJzdGV2ZSIsImV4cCI6MTc2NjAwMDAwMH0.c2lnbmF0dXJl done",
      "signature=***redacted*** done" },
    { "OAuth2AccessToken{tokenValue='Tulip77xQzz', issuedAt=2026-12-17T10:00:00Z, expiresAt=2026-12-17T11:00:00Z}",
      "OAuth2AccessToken{tokenValue='***redacted***', issuedAt=2026-12-17T10:00:00Z, expiresAt=2026-12-17T11:00:00Z}" },
    { "token:/9jQw8EOp4x+Tulip77==", "token:***redacted***" },
};

void expect_each_masked(std::span<Case const> table)
{
    for (auto const& c : table) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(redact_secrets(c.input), c.output);
    }
}

// A line of `unit` repeated to 32 KiB, then a run of white space each key in it may look across and a word: its
// length and the bytes its masking read.
struct LineReads {
    std::size_t size = 0;
    std::size_t read = 0;
};
LineReads reads_of_repeated(std::string_view unit)
{
    std::string line;
    while (line.size() < 32 * 1024)
        line.append(unit);
    line.append(32 * 1024, ' ').append("x");
    LineReads reads { line.size(), 0 };
    (void)redact_secrets(line, reads.read);
    return reads;
}

// The same, and through a stream of its own, and masked again without a change.
void expect_each_masked_alone_and_again(std::span<Case const> table)
{
    expect_each_masked(table);
    for (auto const& c : table) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(StreamRedactor().redact_line(c.input), c.output);
        EXPECT_EQ(redact_secrets(c.output), c.output);
    }
}

// `lines` masked one at a time by one stream.
std::vector<std::string> stream_masked(std::vector<std::string_view> const& lines)
{
    StreamRedactor stream;
    std::vector<std::string> masked;
    for (auto const line : lines)
        masked.push_back(stream.redact_line(line));
    return masked;
}

} // namespace

TEST(RedactSecrets, MasksEveryKnownSecretForm)
{
    expect_each_masked(known_forms);
}

TEST(RedactSecrets, MasksEachLineAndNormalisesLineEnds)
{
    EXPECT_EQ(redact_secrets("a --accessToken x\r\n{\"device_code\": \"y\"}\r\n"),
              "a --accessToken ***redacted***\n{\"device_code\": \"***redacted***\"}\n");
    EXPECT_EQ(redact_secrets("one\n\ntwo"), "one\n\ntwo");
    EXPECT_EQ(redact_secrets("\n"), "\n");
}

// A word, a line's end and the syntax before a key are found wherever they stand, however long the text before them
// and at the text's end. '#' stands for the fill, from none to 144 bytes.
TEST(RedactSecrets, FindsWordsAndLineEndsWhereverTheReadsCutTheText)
{
    struct Shape {
        char fill;
        std::string_view input;
        std::string_view output;
    };
    constexpr std::array<Shape, 14> shapes { {
        // A record's field ends at its ',', which the runs before the key tell: the fill in each of them, between
        // them, or before them.
        { 'w', "{user#: steve, password: hunter2, port: 1}", "{user#: steve, password: ***redacted***, port: 1}" },
        { 'w', "{user: steve#, password: hunter2, port: 1}", "{user: steve#, password: ***redacted***, port: 1}" },
        { ' ', "{user: steve,# password: hunter2, port: 1}", "{user: steve,# password: ***redacted***, port: 1}" },
        { ' ', "{user:# steve, password: hunter2, port: 1}", "{user:# steve, password: ***redacted***, port: 1}" },
        { 'w', "#{user: steve, password: hunter2, port: 1}", "#{user: steve, password: ***redacted***, port: 1}" },
        { ' ', "#token=abc", "#token=***redacted***" },
        { 'w', "#_token=abc", "#_token=***redacted***" }, // One word, begun chunks before its end.
        // The masking of a line reads on past a key's value to the next key's word, wherever it starts or ends.
        { ' ', "password=a #token=b", "password=***redacted*** #token=***redacted***" },
        { 'w', "password=a x#_token=b", "password=***redacted*** x#_token=***redacted***" },
        { 'w', "#\npassword: hunter22\n", "#\npassword: ***redacted***\n" },
        { 'w', "#\r\r\nx eyJhbGciOiJIUzI1NiJ9.e30.sig", "#\nx ***redacted***" },
        { ' ', "#https://steve:hunter22@example.net/", "#https://steve:***redacted***@example.net/" },
        { 'w', "#\r", "#" },
        { 'w', "a\nb#\r\nc", "a\nb#\nc" },
    } };
    auto const filled = [](std::string_view shape, std::string const& fill) {
        std::string text(shape);
        text.replace(text.find('#'), 1, fill);
        return text;
    };
    for (std::size_t length = 0; length <= 144; ++length) {
        for (auto const& shape : shapes) {
            std::string const fill(length, shape.fill);
            SCOPED_TRACE(filled(shape.input, fill));
            EXPECT_EQ(redact_secrets(filled(shape.input, fill)), filled(shape.output, fill));
        }
    }
}

TEST(RedactSecrets, StringCutOffAtTheLineEndIsStillMasked)
{
    // A line reader that caps long lines can cut a token before its closing quotation mark.
    EXPECT_EQ(redact_secrets("{\"access_token\": \"eyJhbGciOi\nnext line\n"),
              "{\"access_token\": \"***redacted***\nnext line\n");
}

// Game and installer output print the same secrets in many shapes; each one seen in a game's log is here.
TEST(RedactSecrets, MasksEveryFormOfTheSecretKeys)
{
    expect_each_masked(key_forms);
}

// One rule for every key: after the key in any letter case and any of its separators, the value is the secret up
// to white space, a quotation mark or the line's end (a quoted one to its closing mark); a key followed by a run
// without a letter or digit is prose and keeps its text.
TEST(RedactSecrets, EveryFormOfEveryKeyBothWays)
{
    std::vector<std::string> keys;
    for (std::string_view const key : { "accessToken", "access_token", "refreshToken", "refresh_token", "clientToken",
                                        "client_token", "deviceCode", "device_code", "token", "id_token", "idToken",
                                        "auth_access_token", "x-auth-token", "password", "db_password", "secret",
                                        "client_secret", "session", "sessionId", "session_id", "auth",
                                        "credentials", "passwd", "passphrase", "ticket", "credential",
                                        "apiKey", "api_key", "accessKey", "private_key", "secretKey", "sessionKey",
                                        "authKey", "webhook", "webhook_url", "x-custom-key", "key",
                                        "AWS_SECRET_ACCESS_KEY", "secret_key_base" }) {
        keys.emplace_back(key);
        keys.push_back(ascii_lowercase(key));
        std::string upper(key);
        for (char& c : upper)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        keys.push_back(upper);
    }
    // "{}" stands for the key, "[]" for the value; a value in quotation marks may hold blanks.
    struct Form {
        std::string_view text;
        bool quoted;
    };
    std::vector<Form> forms { { "{}=[]", false },         { "{}:[]", false },         { "{}: []", false },
                              { "{} = []", false },       { "{}\t:\t[]", false },     { "{}%3D[]", false },
                              { "{}%3a[]", false },       { "--{}=[]", false },       { "--{} []", false },
                              { "--{}\t[]", false },      { "{}=\"[]\"", true },      { "{}: '[]'", true },
                              { "--{} \"[]\"", true },    { "\"{}\":\"[]\"", true },  { "'{}': '[]'", true },
                              { "\\\"{}\\\":\\\"[]\\\"", true } };
    auto fill = [](std::string_view form, std::string_view key, std::string_view filler) {
        std::string text(form);
        text.replace(text.find("{}"), 2, key);
        text.replace(text.find("[]"), 2, filler);
        return text;
    };
    struct Case {
        std::string key;
        Form form;
    };
    std::vector<Case> cases;
    for (auto const& key : keys)
        for (auto const form : forms)
            cases.push_back({ key, form });
    for (auto const form : { Form { "--{} []", false }, Form { "--{}=[]", false }, Form { "--{} '[]'", true } })
        for (std::string_view const key : { "session", "SESSION" })
            cases.push_back({ std::string(key), form });
    for (auto const form : { Form { "{} []", false }, Form { "{}:[]", false }, Form { "{}\t\"[]\"", true } })
        cases.push_back({ "Bearer", form });
    for (auto const form : { Form { "{}: []", false }, Form { "{}=[]", false } })
        for (std::string_view const key : { "Authorization", "authorization", "AUTHORIZATION" })
            cases.push_back({ std::string(key), form });

    for (auto const& [key, form] : cases) {
        std::string_view const value = form.quoted ? "eyJ0 -_.+/=~:!*$%9#\xC3\xA9" : "eyJ0-_.+/=~:!*$%9#\xC3\xA9";
        auto const secret = "at " + fill(form.text, key, value) + " } and more";
        SCOPED_TRACE(secret);
        auto const masked = redact_secrets(secret);
        EXPECT_EQ(masked.find("eyJ0"), std::string::npos) << masked;
        EXPECT_EQ(masked.find("9#"), std::string::npos) << masked;
        EXPECT_NE(masked.find(redaction_mask), std::string::npos) << masked;
        EXPECT_TRUE(masked.ends_with(" } and more")) << masked;
        // An escape is read as the mark it stands for, though its own spelling holds letters or digits.
        for (std::string_view const filler : { "", "}", "-_ =", "&amp;", "%2C" }) {
            if (!form.quoted && filler.find(' ') != std::string_view::npos)
                continue;
            auto const prose = "at " + fill(form.text, key, filler) + " } and more";
            EXPECT_EQ(redact_secrets(prose), prose);
        }
    }
}

// Each of these showed a secret, or a part of one.
TEST(RedactSecrets, MasksTheFormsThatLeaked)
{
    expect_each_masked(leaked_forms);
}

TEST(RedactSecrets, ProseKeepsItsWords)
{
    for (std::string_view const line : {
             "Unexpected token:} at line 3",
             "unexpected token: } at 3",
             "the token is valid",
             "access token expired, session token refreshed for Steve",
             "the accessToken is refreshed",
             "refresh the access token, then the password",
             "session 4 started",
             "session=4",
             "the bearer of the password",
             "accessTokenExpiry=5 access_tokens=2 passwordless=yes token_type=Bearer",
             R"({"token_type": "Bearer", "expires_in": 3600})",
             R"({"access_token": null, "id_token": ""})",
             "--accessToken",
             "token = ===",
             "exit code=1, code: 404, Error code: ERR_CONNECTION_REFUSED_BY_PEER",
             "Invalid signature for profile public key, signature: SHA256withRSA, sig=4",
             R"(WWW-Authenticate: Bearer realm="minecraft", error="invalid_token")",
             R"({"code": "InvalidGrantTypeRequested", "error_codes": [70000]})",
         }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(redact_secrets(line), line);
    }
}

// Each of these showed a secret, or a part of one, in a game's log tail.
TEST(RedactSecrets, MasksQuotedListedEncodedAndWrappedForms)
{
    expect_each_masked(quoted_listed_encoded_wrapped);
}

// Each of these showed its secret in the game's kept log and the log tails.
TEST(RedactSecrets, MasksEverySeparatorAndQuotingOfAKey)
{
    expect_each_masked(separators_and_quotings);
}

// Each of these lost the text after its secret, which a player reading the log needs.
TEST(RedactSecrets, KeepsWhatFollowsTheValue)
{
    expect_each_masked(kept_after_values);
}

// A process's output arrives a line at a time; a key at the end of one line once left the value on the next in the
// live console and the kept log, though masking both lines in one call hid it.
TEST(StreamRedactor, MasksAValueOnTheLineAfterItsKey)
{
    for (auto const& c : values_on_the_next_line) {
        std::string whole;
        for (auto const line : c.lines)
            whole.append(line).push_back('\n');
        SCOPED_TRACE(whole);
        EXPECT_EQ(stream_masked(c.lines), std::vector<std::string>(c.masked.begin(), c.masked.end()));
        std::string masked_whole;
        for (auto const line : c.masked)
            masked_whole.append(line).push_back('\n');
        EXPECT_EQ(redact_secrets(whole), masked_whole); // The stream masks as one call over the whole.
    }
}

// A value on the line after its key: the line's own log prefix stays, and a line of several words is prose. Each
// of these masked a prefix, a word of prose, or showed the value.
TEST(StreamRedactor, LooksForTheNextLinesValueAfterItsPrefix)
{
    for (auto const& c : values_after_a_log_prefix) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(stream_masked(c.lines), std::vector<std::string>(c.masked.begin(), c.masked.end()));
    }
}

// A mark of a record's syntax in a value once ended it and showed the value's tail.
TEST(RedactSecrets, ReadsARecordsValueWhole)
{
    expect_each_masked(record_values);
}

// Tokens whose shape says what they are, and XML's name/value attribute pairs, once stood in a line whole.
TEST(RedactSecrets, MasksSecretsThatNeedNoKey)
{
    expect_each_masked(keyless_secrets);
    for (std::string_view const line : {
             "sk-learn and ghp_short stay words",
             "header eyJhbGciOiJIUzI1NiJ9 alone, eyJ.x.y too short",
             "path eyJhbGciOiJIUzI1NiJ9%2FeyJzdWIiOiIxIn0%2Fc2ln, eyJhbGciOiJIUzI1NiJ9%2Ex%2E too short",
             "AIza is a prefix; glpat-x is no token",
             "glpat-gitlab-pipeline-hook is a mod, so is AIzaMapsOverlay-1.4",
             "mods%2FAIzaMapsOverlay-1.4.jar, %2522glpat-gitlab-pipeline-hook",
             "M.C5 mod, M.R3_BAY.notes and M.C5.fabric-loader-0.15.11-1.20.1.jar",
             "git clone https://steve@github.com/steve/modpack.git",
         }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(redact_secrets(line), line);
    }
}

// A game's and a server's own lines that were masked: keys of the keyboard and a ticket's record.
TEST(RedactSecrets, KeepsKeysOfTheKeyboardAndRecordsThatNameTheirFields)
{
    expect_each_masked(keyboard_keys_and_named_records);
}

// Each of these showed its secret: keys as elements and attributes write them, and compound names.
TEST(RedactSecrets, MasksElementAttributeAndCompoundKeyForms)
{
    expect_each_masked(element_attribute_and_compound_keys);
}

// A compound name holding "Key" is a key wherever the word stands in it, at each distance from the name's start and
// end.
TEST(RedactSecrets, FindsTheKeyWordAnywhereInACompoundName)
{
    for (std::size_t before = 0; before <= 16; ++before) {
        for (std::size_t after = 0; after <= 9; ++after) {
            auto const name = std::string(before, 'x') + "privateKey" + std::string(after, 'm');
            SCOPED_TRACE(name);
            EXPECT_EQ(redact_secrets(name + "=hunter2 end"), name + "=***redacted*** end");
        }
    }
}

// A name is a key by its last letters, its '_' and '-' left out, wherever they stand and however long the name: a
// near miss in any of a long key's letters is none.
TEST(RedactSecrets, ReadsAKeysLettersAcrossItsSeparatorsAndItsWholeLength)
{
    struct Case {
        std::string_view name;
        bool key;
    };
    constexpr std::array<Case, 16> cases { {
        { "passphrase", true },
        { "PASS_PHRASE", true },
        { "my-pass-phrase", true },
        { "pa_ssph-rase", true },
        { "x_pass__phrase", true },
        { "bassphrase", false },
        { "b_assphrase", false },
        { "ssphrase", false },
        { "passphrasx", false },
        { "oldDeviceCode", true },
        { "devic_ecode", true },
        { "webhook_url", true },
        { "xWebhookUrl", true },
        { "webhookur", false },
        { "clientsecret", true },
        { "clientsecre", false },
    } };
    for (auto const& [name, key] : cases) {
        auto const line = std::string(name) + "=hunter2 end";
        SCOPED_TRACE(line);
        EXPECT_EQ(redact_secrets(line), key ? std::string(name) + "=***redacted*** end" : line);
    }
}

// Each of these lost what followed its value, or masked a file's or a mod's name.
TEST(RedactSecrets, KeepsTailsInEveryEncodingAndNamesThatOnlyStartWithAPrefix)
{
    expect_each_masked(tails_and_prefixed_names);
}

TEST(RedactSecrets, ReadsWhatOnlyLooksLikeAPlainPairByTheGeneralRules)
{
    expect_each_masked(plain_pair_lookalikes);
}

// Each of these masked a game's own word, a log prefix's thread, or showed the value a key carried.
TEST(StreamRedactor, CarriesAValueAsItsKeysSyntaxAndTheValuesShapeSay)
{
    for (auto const& c : values_a_key_carries) {
        SCOPED_TRACE(c.lines.back());
        EXPECT_EQ(stream_masked(c.lines), std::vector<std::string>(c.masked.begin(), c.masked.end()));
    }
}

TEST(RedactSecrets, MasksALoginPluginsPasswordInTheServersConsole)
{
    expect_each_masked(password_commands);
}

// Whole texts (log tails, crash reports, diagnostics) and streams (game, server and installer output) alike.
TEST(RedactSecrets, HidesANamedSecretsValueWhole)
{
    for (auto const table : { std::span<Case const>(values_hidden_whole), std::span<Case const>(secret_classes),
                              std::span<Case const>(headers_to_their_end) }) {
        expect_each_masked(table);
        for (auto const& c : table) {
            SCOPED_TRACE(c.input);
            EXPECT_EQ(StreamRedactor().redact_line(c.input), c.output);
        }
    }
}

TEST(StreamRedactor, CarriesTheValueALoneSecretKeyLabels)
{
    for (auto const& c : values_a_lone_key_labels) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(stream_masked(c.lines), std::vector<std::string>(c.masked.begin(), c.masked.end()));
    }
}

// Every secret row's value in every form, with every mark and quotation spelling at its start, middle and end
// (secret_sweep.hpp): no byte of it shows. A new row is swept as it lands.
TEST(RedactSecrets, HidesEveryFormOfEverySecretRowWhateverMarksItHolds)
{
    std::size_t shown = 0;
    std::string first_shown;
    for (auto const& line : sweep::lines()) {
        auto const masked = redact_secrets(line.text);
        if (sweep::shows_secret(line, masked) && ++shown <= 30)
            first_shown.append(line.text).append("\n  -> ").append(masked).append("\n");
    }
    EXPECT_EQ(shown, 0U) << first_shown;
}

// A word of any length ending as a key does, alone or as an attribute's name, once overflowed the stack (one call a
// trailing 's'); every reader of a player's log masks it.
TEST(RedactSecrets, MasksAWordOfAnyLengthWithoutFailing)
{
    constexpr std::size_t length = 16 * 1024 * 1024;
    for (auto const& [head, tail] : { std::pair { "aaaaaak", " " }, std::pair { "<a name=\"", "\">" },
                                      std::pair { "accesstoken", "=x" }, std::pair { "--", " x" } }) {
        SCOPED_TRACE(head);
        std::string line(head);
        line.append(length, 's').append(tail);
        std::size_t bytes_read = 0;
        EXPECT_EQ(redact_secrets(line, bytes_read).size() >= line.size() - 4, true);
        EXPECT_LE(bytes_read, redaction_max_reads_per_byte * line.size());
        StreamRedactor stream;
        EXPECT_FALSE(stream.redact_line(line).empty());
    }
}

// Constructed nestings have no exact masking; what holds for them is that nothing fails, every byte is read a
// bounded number of times, and masking the output again hides more at most.
TEST(RedactSecrets, ConstructedTextNeverShowsWhatItHidWhenMaskedAgain)
{
    for (auto const line : constructed_lines) {
        SCOPED_TRACE(line);
        std::size_t bytes_read = 0;
        auto const once = redact_secrets(line, bytes_read);
        EXPECT_LE(bytes_read, redaction_max_reads_per_byte * std::max<std::size_t>(line.size(), 1));
        EXPECT_TRUE(shows_only_what_was_shown(once, redact_secrets(once))) << once;
    }
    for (auto const& lines : constructed_streams) {
        SCOPED_TRACE(lines.front());
        auto const once = stream_masked(lines);
        auto const again = stream_masked(std::vector<std::string_view>(once.begin(), once.end()));
        for (std::size_t index = 0; index < once.size(); ++index)
            EXPECT_TRUE(shows_only_what_was_shown(once[index], again[index])) << once[index];
    }
}

// A kept log read back is masked again (a log tail, the session token masked before the lines): a mask once took
// the place of a scheme and the word after it went.
TEST(RedactSecrets, MaskingAMaskedTextChangesNothing)
{
    for (auto const table : std::initializer_list<std::span<Case const>> {
             known_forms, key_forms, leaked_forms, quoted_listed_encoded_wrapped, separators_and_quotings,
             kept_after_values, record_values, keyless_secrets, keyboard_keys_and_named_records,
             element_attribute_and_compound_keys, tails_and_prefixed_names, password_commands,
             headers_to_their_end }) {
        for (auto const& c : table) {
            SCOPED_TRACE(c.input);
            auto const once = redact_secrets(c.input);
            EXPECT_EQ(redact_secrets(once), once);
        }
    }
    for (auto const table :
         std::initializer_list<std::span<StreamCase const>> { values_on_the_next_line, values_after_a_log_prefix,
                                                               values_a_key_carries }) {
        for (auto const& c : table) {
            SCOPED_TRACE(c.lines.front());
            auto const once = stream_masked(c.lines);
            EXPECT_EQ(stream_masked(std::vector<std::string_view>(once.begin(), once.end())), once);
        }
    }
    std::string_view const kept = "Authorization: ***redacted*** KEEP1 retries=3";
    EXPECT_EQ(redact_secrets(kept), kept);
}

TEST(RedactSecrets, ProseNearTheNewFormsKeepsItsWords)
{
    for (std::string_view const text : {
             "the bearer token expired",
             "the cookie jar is full",
             "Token{}",
             R"({"UserTokens": 3, "tokens": []})",
             "password reset for Steve's account",
             "\"access_token\":\n{\"value\": null}",
             "--accessToken\n\n",
             "\tat com.fasterxml.jackson.core.json.ReaderBasedJsonParser.nextToken(ReaderBasedJsonParser.java:704)",
             "Missing translation key: key.categories.inventory",
             "Downloading https://maven.example.net:8443/repo/a.jar from user@host",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(redact_secrets(text), text);
    }
}

// A line of many keys without white space once read the rest of the line for every key (thousands of reads a byte
// on these lines): an 8 MiB line written by a mod held the log tail for an hour.
TEST(RedactSecrets, ReadsEveryByteABoundedNumberOfTimes)
{
    for (std::string_view const unit : {
             "token=", "a&token=b", "\"token\":\"", "\"", "=", "token=a'b", "token=x\" ", "'token': '",
             R"(\"token\":\")", "%22token%22%3A%22", "token%253D", "Token{", "token=[", "{\"token\":[\"",
             "token={\"", "--accessToken ", "--accessToken, ", "Bearer ", "accessToken: Bearer ", "token=Bearer",
             "token:  ", "token:\xE2\x80\x83", "token=\\\\", "token=\"", "Authorization: Basic ", "Authorization=",
             "Cookie: a=", "a=", "\\", "token\":Bearer]Authorization:", "auth:\\", "auth:%27x auth:%22x ", "code=",
             "Token[auth:&]",
             // Searches that ran past their rule: to the next "value" anywhere, to the next blank at every ':x/'.
             "<key vvvvvvv", "<token ", ":x/",
             // Long names near a key's ending, looked up once each.
             "aaaaaak_________________________________________________________"
             "ssssssssssssssssssssssssssssssssssssssss ",
             "accesstokensssssssssssssssssssssssssssssssssssssssssssssssssssss ",
             "_______________________________________________________________k ", "https://a/api/webhooks/1/",
             // A password command's words read for its option; an address's user part past its '/'.
             "curl ", "sshpass -x ", "mysql -p ", "a://u:x/", "a://u:x/@", "token:/9", "requirepass x ",
             "Authorization: Bot x, ", "-H \"Authorization: Bearer x\" ", "(Authorization: Basic [\\\"",
             // Records opened after a secret's key with no ',' or close after them.
             "token{a=1 ", "Token(a=1 ", "password[a=1 ", "AccessToken(raw=",
         }) {
        SCOPED_TRACE(unit);
        auto const reads = reads_of_repeated(unit);
        EXPECT_LE(reads.read, redaction_max_reads_per_byte * reads.size);
        EXPECT_GE(reads.read, reads.size); // Every byte is looked at.
    }
}

// The credentials a header looks for past white space lie ahead of the keys inside its value, and the searches of
// both take turns: each key once read the credentials' whole stretch again (thousands of reads a byte).
TEST(RedactSecrets, ReadsCredentialsAheadOfTheKeysOnce)
{
    for (std::string_view const quote : { "%22", "&quot;", "\\u0022" }) {
        std::string line;
        while (line.size() < 32 * 1024)
            line.append("Authorization=token=").append(quote).append("x").append(quote);
        line.append(" ").append(quote).append(32 * 1024, 'y');
        SCOPED_TRACE(quote);
        std::size_t bytes_read = 0;
        auto const masked = redact_secrets(line, bytes_read);
        EXPECT_LE(bytes_read, redaction_max_reads_per_byte * line.size());
    }
}

TEST(StreamRedactor, CarriesALoneKeysValueAfterAServersConsolePrefix)
{
    for (auto const& c : values_after_server_consoles) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(stream_masked(c.lines), std::vector<std::string>(c.masked.begin(), c.masked.end()));
        std::string whole;
        std::string masked_whole;
        for (std::size_t index = 0; index < c.lines.size(); ++index) {
            whole.append(c.lines[index]).push_back('\n');
            masked_whole.append(c.masked[index]).push_back('\n');
        }
        EXPECT_EQ(redact_secrets(whole), masked_whole);
    }
}

TEST(RedactSecrets, MasksTheNamesAndFormsOfAServerAdminsFiles)
{
    expect_each_masked_alone_and_again(server_admin_secrets);
}

// Words near the new names and forms: a shell's folder, a test's result, a verb, a ticket's number, a port's option,
// a password asked for, an address's port and a sentence's option.
TEST(RedactSecrets, KeepsTheWordsNearTheServerAdminsNamesAndForms)
{
    for (std::string_view const line : {
             "PWD=/home/steve/server",
             "OLDPWD=/home/steve",
             "PASS: config.guess checks (137 tests)",
             "two pass 1-dimensional orthogonal filters",
             "Pass stage1_args to sub-makes.",
             "Ticket fda22108.",
             "password changed",
             "bypass: enabled",
             "ssid=HomeNetwork",
             "sid=ORCL",
             "docker run -p 25565:25565 itzg/minecraft-server",
             "mysql -u root -p minecraft",
             "curl -u steve https://api.example.net/",
             "Downloading http://localhost:8080/a@b",
             "Add options --byname, --user, and --pass.",
         }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(redact_secrets(line), line);
    }
}

// A run without blanks of keys whose value is only sometimes a secret, before a bare value holding an escaped or
// encoded quotation mark: every other key once read the run to its end again (1,366 to 2,049 reads a byte at these
// sizes, 90 s for a line of 1 MiB). Read once, such a line is masked as it is, nothing of it hidden.
TEST(RedactSecrets, ReadsARunOfEscapedQuotationsOnce)
{
    for (std::string_view const unit : { "pwd=a%22", "code=a\\u0022", "sig=a\\u0027", "signature=a%27" }) {
        std::string line;
        while (line.size() < 64 * 1024)
            line.append(unit);
        SCOPED_TRACE(unit);
        std::size_t bytes_read = 0;
        EXPECT_EQ(redact_secrets(line, bytes_read), line);
        EXPECT_LE(bytes_read, 8 * line.size()); // Well below where a line's rest is hidden.
    }
}

// The secret goes; the brackets, quotation marks and words of the line around it stay.
TEST(RedactSecrets, MasksNoWiderThanTheSecret)
{
    expect_each_masked(std::to_array<Case>({
        // A bracket opened inside a bracket or a quotation.
        { "([Authorization: Bearer abc]) z", "([Authorization: ***redacted***]) z" },
        { "Request{id=1, headers=[Authorization:Bearer x], tags={}} failed: 401 Unauthorized",
          "Request{id=1, headers=[Authorization:***redacted***], tags={}} failed: 401 Unauthorized" },
        { R"x("req (id 4)" Authorization: Digest username="u", response="HASH")x",
          R"x("req (id 4)" Authorization: ***redacted***)x" },
        // sudo's record in the journal and auth.log: its folder is none of a query's parameters.
        { "Dec 17 02:15:30 mc-host sudo[4242]: steve : TTY=pts/0 ; PWD=/home/steve ; USER=root ; COMMAND=/bin/ls",
          "Dec 17 02:15:30 mc-host sudo[4242]: steve : TTY=pts/0 ; PWD=/home/steve ; USER=root ; COMMAND=/bin/ls" },
        // A container's environment as a JSON list.
        { R"(["EULA=TRUE","RCON_PASSWORD=Tulip77xQzz","JAVA_HOME=/opt/java"])",
          R"(["EULA=TRUE","RCON_PASSWORD=***redacted***","JAVA_HOME=/opt/java"])" },
        { R"(['EULA=TRUE','RCON_PASSWORD=Tulip77xQzz'])", R"(['EULA=TRUE','RCON_PASSWORD=***redacted***'])" },
        // "pass" and "creds" as words of a sentence.
        { "[12:00:00] [Render thread/INFO]: Render pass: shadows took 3 ms",
          "[12:00:00] [Render thread/INFO]: Render pass: shadows took 3 ms" },
        { "first pass: 12 chunks", "first pass: 12 chunks" },
        { "creds: none configured", "creds: none configured" },
    }));
}

// A scheme alone at a line's end: its credentials are the next line's first word, not the whole line.
TEST(StreamRedactor, CarriesALoneSchemesCredentialsAsOneWord)
{
    for (std::string_view const scheme : { "Basic", "Token", "Digest", "Negotiate", "Bearer" }) {
        auto const header = "Authorization: " + std::string(scheme);
        SCOPED_TRACE(header);
        EXPECT_EQ(stream_masked({ header, "Steve joined the game" }),
                  (std::vector<std::string> { header, "***redacted*** joined the game" }));
        EXPECT_EQ(redact_secrets(header + "\n\ndWc6cHc= joined the game\n"),
                  header + "\n\n***redacted*** joined the game\n");
    }
}

// However a rule reads, a line costs a bounded number of reads: a rule that starts with none left hides the rest of
// the line from its word, keeps what was masked before it, and leaves nothing open for the next line.
TEST(LineMasker, HidesTheRestOfALineWhoseReadsRanOut)
{
    std::string line = "password=hunter2 ";
    while (line.size() < 1024)
        line.append("Steve joined the game ");
    auto const stop = line.size();
    line.append("Steve left the game token:"); // Alone at the end, it would leave its value to the next line.
    std::vector<redact::Edit> edits;
    redact::LineMasker masker(line, edits);
    while (masker.reads() <= redact::line_reads_per_byte * line.size() + redact::line_reads_besides)
        masker.scan(0, stop); // Reads the line's first part again and again.
    masker.scan(stop);
    std::string masked;
    masker.write(masked);
    auto const mask = std::string(redaction_mask);
    EXPECT_EQ(masked, "password=" + mask + line.substr(16, stop - 16) + "Steve left the game " + mask);
    EXPECT_EQ(masker.left_open().kind, 0);
}

namespace {

// A server admin's logs: a login typed as a command, a password given to a tool on its command line or in SQL.
Case const admin_command_passwords[] = {
    { "[08:14:27 INFO]: <Steve> /login Sunfl0wer88", "[08:14:27 INFO]: <Steve> /login ***redacted***" },
    { "[08:14:27 INFO]: <Steve> /register Sunfl0wer88 Sunfl0wer88",
      "[08:14:27 INFO]: <Steve> /register ***redacted*** ***redacted***" },
    { "[08:14:27 INFO]: Admin issued server command: /authme password Steve Sunfl0wer88",
      "[08:14:27 INFO]: Admin issued server command: /authme password Steve ***redacted***" },
    { "127.0.0.1:6379> AUTH default Sunfl0wer88", "127.0.0.1:6379> AUTH default ***redacted***" },
    { "127.0.0.1:6379> auth Sunfl0wer88  ", "127.0.0.1:6379> auth ***redacted***  " },
    { "ExecStop=/usr/local/bin/mcrcon -H 127.0.0.1 -P 25575 -p Sunfl0wer88 stop",
      "ExecStop=/usr/local/bin/mcrcon -H 127.0.0.1 -P 25575 -p ***redacted*** stop" },
    { "+ mcrcon -H localhost -pSunfl0wer88 save-all", "+ mcrcon -H localhost -p***redacted*** save-all" },
    { "+ mcrcon -H localhost -pSunflowerp save-all", "+ mcrcon -H localhost -p***redacted*** save-all" },
    { "mysqladmin -uroot -pSunfl0wer88 status", "mysqladmin -uroot -p***redacted*** status" },
    { "mysqladmin -uroot -p'Sunfl0wer88' status", "mysqladmin -uroot -p'***redacted***' status" },
    { "curl --user steve:Sunfl0wer88 https://api.example.net/",
      "curl --user steve:***redacted*** https://api.example.net/" },
    { "curl --user=steve:Sunfl0wer88 https://api.example.net/",
      "curl --user=steve:***redacted*** https://api.example.net/" },
    { "curl -sSfu steve:Sunfl0wer88 https://api.example.net/",
      "curl -sSfu steve:***redacted*** https://api.example.net/" },
    { "sshpass -p 'correct horse battery' ssh steve@mc.example.net",
      "sshpass -p '***redacted***' ssh steve@mc.example.net" },
    { "redis-cli -a \"correct horse battery\" ping", "redis-cli -a \"***redacted***\" ping" },
    { "ALTER USER 'mc'@'%' IDENTIFIED BY 'Sunfl0wer88';", "ALTER USER 'mc'@'%' IDENTIFIED BY '***redacted***';" },
    { "CREATE USER mc IDENTIFIED WITH mysql_native_password BY 'Sunfl0wer 88';",
      "CREATE USER mc IDENTIFIED WITH mysql_native_password BY '***redacted***';" },
    { "CREATE ROLE mc WITH LOGIN PASSWORD 'Sunfl0wer88';", "CREATE ROLE mc WITH LOGIN PASSWORD '***redacted***';" },
    // A key named in prose before its value.
    { "Using CurseForge API key $2a$10$bL4bIL5pUWqfcO7KQtnMReakwtfHbNKh6v1uTpKlzhwoueEJQnPnm",
      "Using CurseForge API key ***redacted***" },
    { "Setting --password (password) to Sunfl0wer88", "Setting --password (password) to ***redacted***" },
};

// An authorization header in a Python bytes literal, and in a wire log that prints its parameters' quotes raw.
Case const headers_in_literals_and_wire_logs[] = {
    { "{'Authorization': b'Bearer Sunfl0wer88', 'Host': 'api.example.net'}",
      "{'Authorization': b'***redacted***', 'Host': 'api.example.net'}" },
    { "{'X-Amz-Date': '20261217T000000Z', 'Authorization': b'AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/"
      "20261217/us-east-1/s3/aws4_request, SignedHeaders=host, Signature=fe5f80f77d5fa3be'}",
      "{'X-Amz-Date': '20261217T000000Z', 'Authorization': b'***redacted***'}" },
    { "2026/12/17 02:15:30 [debug] 42#42: *1 http header: \"Authorization: Digest username=\"steve\", "
      "response=\"6629fae49393a05397450978507c4ef1\"\"",
      "2026/12/17 02:15:30 [debug] 42#42: *1 http header: \"Authorization: ***redacted***\"" },
    // A value's own '=' before the close is no parameter's: what follows the header stays.
    { "curl -H \"Authorization: Basic c3RldmU6aHVudGVyMg==\" -H \"X-Request: kept\"",
      "curl -H \"Authorization: ***redacted***\" -H \"X-Request: kept\"" },
};

// A secret's key at a line's end, its value on the next line after a prefix of these layouts.
StreamCase const values_after_more_layouts[] = {
    { { "[08:14:27 INFO]: [Dynmap] password:", "[08:14:28 INFO]: [Dynmap] Tulip77!xQzz" },
      { "[08:14:27 INFO]: [Dynmap] password:", "[08:14:28 INFO]: [Dynmap] ***redacted***" } },
    { { "Dec 17 02:15:30 host java[4242]: [02:15:30 INFO]: password:",
        "Dec 17 02:15:31 host java[4242]: [02:15:31 INFO]: Tulip77!xQzz" },
      { "Dec 17 02:15:30 host java[4242]: [02:15:30 INFO]: password:",
        "Dec 17 02:15:31 host java[4242]: [02:15:31 INFO]: ***redacted***" } },
    { { "2026-12-17T02:15:30+0000 host java[4242]: password:",
        "2026-12-17T02:15:31+0000 host java[4242]: Tulip77!xQzz" },
      { "2026-12-17T02:15:30+0000 host java[4242]: password:",
        "2026-12-17T02:15:31+0000 host java[4242]: ***redacted***" } },
    { { "08:14:09 [INFO] password:", "08:14:09 [INFO] Tulip77!xQzz" },
      { "08:14:09 [INFO] password:", "08:14:09 [INFO] ***redacted***" } },
    { { "mc-1  | password:", "mc-1  | Tulip77!xQzz" }, { "mc-1  | password:", "mc-1  | ***redacted***" } },
    { { "mc-1  | [02:15:30 INFO]: password:", "mc-1  | [02:15:30 INFO]: Tulip77!xQzz" },
      { "mc-1  | [02:15:30 INFO]: password:", "mc-1  | [02:15:30 INFO]: ***redacted***" } },
    { { "INFO:root:password:", "INFO:root:Tulip77!xQzz" }, { "INFO:root:password:", "INFO:root:***redacted***" } },
    { { "2026-12-17 02:15:30,123 - vault - INFO - password:", "2026-12-17 02:15:30,124 - vault - INFO - Tulip77!xQzz" },
      { "2026-12-17 02:15:30,123 - vault - INFO - password:",
        "2026-12-17 02:15:30,124 - vault - INFO - ***redacted***" } },
    { { "\x1b[33m[02:15:30 INFO]: \x1b[0mpassword:", "\x1b[33m[02:15:30 INFO]: \x1b[0mTulip77!xQzz" },
      { "\x1b[33m[02:15:30 INFO]: \x1b[0mpassword:", "\x1b[33m[02:15:30 INFO]: \x1b[0m***redacted***" } },
};

} // namespace

TEST(RedactSecrets, MasksAServerAdminsTypedAndCommandLinePasswords)
{
    expect_each_masked_alone_and_again(admin_command_passwords);
    expect_each_masked_alone_and_again(headers_in_literals_and_wire_logs);
}

// Words near the commands, options and prose keys above: a page, a command without its argument, a verb, a port's
// option, a password asked for, a keyboard's key, a signing key's fingerprint, prose's quoted word, "by" unquoted.
TEST(RedactSecrets, KeepsTheWordsNearAServerAdminsCommands)
{
    for (std::string_view const line : {
             "[08:14:27 INFO]: Steve issued server command: /login",
             "[08:14:27 INFO]: <Steve> /login",
             "[08:14:27 INFO]: <Steve> open the login page and register the block",
             "[08:14:27 INFO]: <Steve> auth is down again",
             "127.0.0.1:6379> GET auth",
             "mcrcon -H 127.0.0.1 -P 25575 -t",
             "mysqladmin -u root -p status",
             "curl --user-agent Mozilla:5.0 https://api.example.net/",
             "press key F3 to open the debug screen",
             "the API key is invalid",
             "  * Add new upstream signing key 19882D92DDA4C400C22C0D56CC2AF4472167BE03",
             "SyntaxError: Unexpected token 'export'",
             "The fault was identified by jstack in the end",
             "Setting --output-document (outputdocument) to index.html",
         }) {
        SCOPED_TRACE(line);
        EXPECT_EQ(redact_secrets(line), line);
    }
}

TEST(StreamRedactor, CarriesALoneKeysValueAfterMoreLayouts)
{
    for (auto const& c : values_after_more_layouts) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(stream_masked(c.lines), std::vector<std::string>(c.masked.begin(), c.masked.end()));
        EXPECT_EQ(redact_secrets(std::string(c.lines[0]).append("\n").append(c.lines[1])),
                  std::string(c.masked[0]).append("\n").append(c.masked[1]));
    }
}

// A raw quotation mark left a value open to the next line, whose own key's value then showed past its close.
TEST(RedactSecrets, ReadsTheKeysOfTheLineThatClosesAQuotedValue)
{
    std::string_view const text
        = "redirect to https://auth.example.net/cb?state=abc&client_secret=\"Lq1684xRz1684y&lang=en now\n"
          "GET /auth?user=steve&display=popup&response_type=code&client_secret=Lq1685x\"Rz1685y&lang=en HTTP/1.1\n";
    auto const masked = redact_secrets(text);
    for (std::string_view const secret : { "Lq1684x", "Rz1684y", "Lq1685x", "Rz1685y" }) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(masked.find(secret), std::string::npos) << masked;
    }
    EXPECT_NE(masked.find("&lang=en HTTP/1.1\n"), std::string::npos) << masked;
}

// Each new form's words repeated over a long line: the searches they start stay within the bound.
TEST(RedactSecrets, ReadsTheAdminsFormsABoundedNumberOfTimes)
{
    for (std::string_view const unit : {
             "curl -sSfu ", "curl --user ", "sshpass -p '", "mysqladmin -p\"", "identified by '", "IDENTIFIED x ",
             "> /authme password ", "1> AUTH ", "--password (", "\x1b[0m", "\x1b[", "API key ", "PASSWORD '",
             "\"Authorization: Digest a=\"", "Authorization: b'",
         }) {
        SCOPED_TRACE(unit);
        auto const reads = reads_of_repeated(unit);
        EXPECT_LE(reads.read, redaction_max_reads_per_byte * reads.size);
    }
}
