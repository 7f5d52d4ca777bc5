#include "redact_inputs.hpp"

#include <array>
#include <string_view>

namespace orvane::bench {

namespace {

constexpr std::size_t kibibyte = 1024, mebibyte = 1024 * kibibyte;

// Lines as a modded game and its loader print them, with a launch line, a JSON answer and a header among them: four
// lines in ten hold a key, far more than a game's log does.
constexpr std::array<std::string_view, 10> typical_lines {
    "[12:34:56] [Render thread/INFO]: Loading 214 mods: fabric-api 0.92.1, sodium 0.5.8, lithium 0.11.2",
    "[12:34:56] [Worker-Main-3/WARN]: Missing sound for event: minecraft:item.goat_horn.play",
    "[12:34:57] [Render thread/INFO]: Setting user: Steve --accessToken eyJhbGciOiJIUzI1NiJ9.payload.sig",
    "[12:34:57] [main/DEBUG]: {\"access_token\": \"eyJ0eXAi.x.y\", \"expires_in\": 86400, \"token_type\": \"Bearer\"}",
    "[12:34:58] [Server thread/INFO]: Preparing spawn area: 83% (chunk 12, 7 of 441 loaded)",
    "[12:34:58] [HttpClient/DEBUG]: > GET /minecraft/profile Authorization: Bearer eyJhbGciOi.zz",
    "[12:34:59] [Render thread/ERROR]: Unexpected token:} at line 3 column 17 of config/sodium-options.json",
    "\tat net.minecraft.client.main.Main.main(Main.java:247) ~[client-intermediary.jar:?]",
    "[12:35:00] [Render thread/INFO]: Reloading ResourceManager: vanilla, fabric, Faithful 32x (1.21)",
    "[12:35:01] [Render thread/INFO]: Sound engine started; OpenAL 1.23.1 on device OpenAL Soft",
};

// The typical lines without a key or a token, as most of a game's log is: the masking finds nothing in them.
constexpr std::array<std::size_t, 6> lines_without_keys { 0, 1, 4, 7, 8, 9 };

// The typical lines `line(index)` names over and over up to `bytes`.
template <class Line>
std::string game_log(std::size_t bytes, Line line)
{
    std::string text;
    text.reserve(bytes + 200);
    for (std::size_t index = 0; text.size() < bytes; ++index)
        text.append(typical_lines[line(index)]).push_back('\n');
    return text;
}

// `head`, then `unit` over and over up to `bytes`, then `tail`.
std::string repeated_unit(std::string_view head, std::string_view unit, std::size_t bytes, std::string_view tail = {})
{
    std::string text(head);
    text.reserve(bytes + unit.size() + tail.size());
    while (text.size() < bytes)
        text.append(unit);
    return text.append(tail);
}

// Lines that repeat one short unit: one endless word, many keys in one run, or none but their marks; a chain of
// schemes each taking the next as its credentials; a line of brackets after a key whose escaped quoted value is left
// open on the line before; short lines each a key alone (its value carried to the next) or a header.
struct RepeatedUnit {
    std::string_view name;
    std::string_view head;
    std::string_view unit;
};

constexpr std::array<RepeatedUnit, 14> repeated_units { {
    { "endless_line", "", "x" },
    { "keys", "", "token=" },
    { "query_keys", "", "a&token=b" },
    { "json_keys", "", "\"token\":\"" },
    { "referenced_keys", "", "&quot;token&quot;&#58;&quot;" },
    { "quotes", "", "\"" },
    { "equals_signs", "", "=" },
    { "field_keys", "", ",token=x" },
    { "bearer_chain", "", "Bearer " },
    { "open_session_then_angles", "--session\\\"\n", "<<" },
    { "key_lines", "", "token:\n" },
    { "name_key_lines", "", "key=\n" },
    { "console_key_lines", "", "[02:15:30 INFO]: password:\n" },
    { "header_lines", "", "Authorization: Bearer j8=\"ab\n" },
} };

// The dearest inputs found for each family of look-ups: one endless word ending as a key does, plain or as an
// attribute's name; tags whose "value" lies past their end; a ':' and '/' as a console's command follows; names of
// separators and plurals near a key's ending; short keys with a value each. Measured at 64 KiB (a line of live game
// output), 1 MiB and 16 MiB, whose ratio shows whether the cost is linear.
struct CraftedLine {
    std::string_view name;
    std::string_view head;
    std::string_view unit;
    std::string_view tail;
};

constexpr std::array<CraftedLine, 19> crafted_lines { {
    { "word_of_s", "aaaaaak", "s", " " },
    { "attribute_of_s", "<a name=\"", "s", "\">" },
    { "tags_before_value", "", "<key vvvvvvv", " value=\"x\">" },
    { "token_tags", "", "<token ", "" },
    { "command_marks", "", ":x/", "" },
    { "separators_then_plural", "",
      "aaaaaak_________________________________________________________"
      "ssssssssssssssssssssssssssssssssssssssss ",
      "" },
    { "long_plurals", "", "accesstokensssssssssssssssssssssssssssssssssssssssssssssssssssss ", "" },
    { "separators_then_k", "", "_______________________________________________________________k ", "" },
    { "sig_pairs", "", "sig=x&", "" },
    { "key_pairs", "", "key=x ", "" },
    { "key_fields", "", "key: x, ", "" },
    { "authorization_words", "", "Authorization: Bot x ", "" },
    // Records after a secret's key, opened again and again before a ',' or a close: braces, a call, brackets, and a
    // call whose one field may be the secret.
    { "record_fields", "", "token{a=1 ", "" },
    { "call_fields", "", "Token(a=1 ", "" },
    { "bracket_fields", "", "password[a=1 ", "" },
    { "only_field_calls", "", "AccessToken(raw=", "" },
    // Keys whose value is only sometimes a secret, before a bare value holding an escaped or encoded quotation mark.
    { "encoded_quote_pwds", "", "pwd=a%22", "" },
    { "escaped_quote_codes", "", "code=a\\u0022", "" },
    { "escaped_apostrophe_sigs", "", "sig=a\\u0027", "" },
} };

std::string sized_name(std::string_view name, std::size_t bytes)
{
    return std::string(name) + '/' + std::to_string(bytes);
}

} // namespace

std::vector<RedactInput> redact_inputs()
{
    std::vector<RedactInput> inputs;
    for (std::size_t bytes : { 1 * mebibyte, 4 * mebibyte, 8 * mebibyte, 16 * mebibyte })
        inputs.push_back({ sized_name("typical_log", bytes), [bytes] {
                              return game_log(bytes, [](std::size_t index) { return index % typical_lines.size(); });
                          } });
    inputs.push_back({ sized_name("game_log", 8 * mebibyte), [] {
                          return game_log(8 * mebibyte, [](std::size_t index) {
                              return lines_without_keys[index % lines_without_keys.size()];
                          });
                      } });
    for (auto const& row : repeated_units)
        for (std::size_t bytes : { 2 * mebibyte, 8 * mebibyte })
            inputs.push_back({ sized_name(row.name, bytes), [row, bytes] {
                                  return repeated_unit(row.head, row.unit, bytes);
                              } });
    for (auto const& row : crafted_lines)
        for (std::size_t bytes : { 64 * kibibyte, 1 * mebibyte, 16 * mebibyte })
            inputs.push_back({ sized_name(row.name, bytes), [row, bytes] {
                                  return repeated_unit(row.head, row.unit, bytes, row.tail);
                              } });
    return inputs;
}

} // namespace orvane::bench
