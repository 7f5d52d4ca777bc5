// The sweep of a secret key's forms: every key row whose value is a secret for certain, in every form a log writes
// such a value in, with every printable ASCII mark and every spelling of a quotation mark at the start, the middle
// and the end of a random secret. Read from the rules' own table, so that a new row is swept without a new test.
#pragma once

#include "../src/redact/rules.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/redact.hpp>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core::sweep {

// The kinds of key whose value is a secret in a form, as bits.
constexpr unsigned kind_bit(redact::KeyKind kind) { return 1U << static_cast<unsigned>(kind); }
constexpr unsigned secrets = kind_bit(redact::KeyKind::Secret), header = kind_bit(redact::KeyKind::Header);
constexpr unsigned credential = kind_bit(redact::KeyKind::Credential), cookies = kind_bit(redact::KeyKind::Cookies);
constexpr unsigned parameter = kind_bit(redact::KeyKind::Parameter);
constexpr unsigned certain = secrets | header; // Their values are secrets in every form, whatever their shape.

// A form: K stands for the key's name, V for the secret; `end_marks`, the marks that end its value by its own
// syntax, are left out of its secrets (with `spelled_too`, a spelling holding one as well); `kinds`, the keys it
// holds a secret after. A parameter's value is a secret in a query or form only, or shaped as a web token, a cookie
// header's in its pairs; a credential's after a separator, where it is long.
struct Form {
    std::string_view text;
    std::string_view end_marks;
    unsigned kinds;
    bool spelled_too = false;
};
// The marks a web token's bytes are not.
inline constexpr std::string_view outside_web_token = " !\"#$%&'()*+,/:;<=>?@[\\]^`{|}~";

inline constexpr auto forms = std::to_array<Form>({
    { "set K=V now", " ", certain | credential },                      // Bare.
    { "get /p?a=1&K=V&b=2 done", " &", certain | credential | parameter }, // A query's parameter.
    { "user=steve&K=V&remember=1", " &", certain | credential | parameter }, // A form's post.
    { "{\"K\": \"V\", \"n\": 1}", "\"\\", certain | credential }, // JSON.
    { "K: V", " ", certain | credential },                             // YAML, a header.
    { "<K>V</K>", "<", certain | credential },                         // An XML element.
    { "<K value=\"V\"/>", "\"\\", certain | credential },         // An XML attribute.
    { "<entry key=\"K\" value=\"V\"/>", "\"\\", certain | credential }, // An attribute naming the key.
    { "--K V", " ", certain | credential },                            // An option.
    { "request(K=V, user=steve)", " ,)", certain | credential },       // A record.
    { "{\"K\": [\"V\"]}", "\"\\", certain },                    // A list.
    { "K:\nV", " ", certain },                                        // The next line.
    // The next line, after the game's prefix.
    { "[12:00:00] [main/info]: K:\n[12:00:00] [main/info]: V", " ", certain },
    { "K: bot V", "", header },                                        // A scheme no row names: to the line's end.
    { "headers{K=bot V}", "}", header },                               // A Java header map.
    { "K: sid=V; theme=dark", " ;", cookies },                         // A cookie header's pairs.
    { "K: theme=dark; sid=V", " ;", cookies },
    { "K V", " .", secrets },                                          // A configuration file's line.
    { "machine example.net login me K V", " ", secrets },              // A .netrc's.
    { "app.K=\\\n    V", " ", secrets },                              // A .properties value continued.
    { "K:/9jV", " ", secrets },                                        // A value opening with '/' (base64's "/9j").
    { "K{tokenvalue='V', issued=1}", "'\\", secrets },              // A record's token field.
    { "K: eyJhbGciOiJIUzI1NiJ9.eyJV", outside_web_token, parameter, true }, // A web token outside a query.
});
// Forms without a key, swept once: an address's password, to the last '@' before its host.
inline constexpr auto keyless_forms = std::to_array<Form>({
    { "mongodb://app:V@db/", " \"'<>[]", 0, true },
});
// Every printable ASCII mark, the blank among them, and every spelling of a quotation mark.
inline std::vector<std::string_view> const& marks()
{
    static std::vector<std::string_view> const all = [] {
        static constexpr std::string_view printable = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
        std::vector<std::string_view> spellings;
        for (std::size_t at = 0; at < printable.size(); ++at)
            spellings.push_back(printable.substr(at, 1));
        for (std::string_view const quote : { "\\\"", "\\u0022", "%22", "%2522", "&quot;", "&#34;" })
            spellings.push_back(quote);
        return spellings;
    }();
    return all;
}

// A line of the sweep and what it holds.
struct Line {
    std::string text;
    std::string secret;
    std::string_view mark;
};

// Every line of the sweep, the same on every run. The secrets are upper-case letters, which no form, key row or
// mask holds: any of them in the output is a byte of the secret shown. A credential's mix digits in, as a session's
// identifier does: its key names a count or a record as often, and a value of letters alone may be one.
inline std::vector<Line> lines()
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::vector<Line> swept;
    auto const sweep = [&](std::string_view name, Form const& form, bool digits) {
        auto const letters = [&](std::size_t count) {
            std::string text;
            for (std::size_t index = 0; index < count; ++index) {
                auto const drawn = letter(random);
                text.push_back(static_cast<char>(digits && index % 2 != 0 ? '0' + drawn % 10 : drawn));
            }
            return text;
        };
        for (auto const mark : marks()) {
            bool const ends = form.spelled_too || mark.size() == 1;
            if (ends && mark.find_first_of(form.end_marks) != std::string_view::npos)
                continue;
            std::string const spelled(mark);
            for (auto const& secret :
                 { spelled + letters(16), letters(8) + spelled + letters(8), letters(16) + spelled }) {
                std::string text;
                for (char const c : form.text) {
                    if (c == 'K')
                        text.append(name);
                    else if (c == 'V')
                        text.append(secret);
                    else
                        text.push_back(c);
                }
                swept.push_back({ text, secret, mark });
            }
        }
    };
    for (auto const& [name, kind] : redact::rows::keys) {
        for (auto const& form : forms) {
            // Lowered: a row's capital (a word of its own) would read as the secret's.
            if ((form.kinds & kind_bit(kind)) != 0)
                sweep(ascii_lowercase(name), form, kind == redact::KeyKind::Credential);
        }
    }
    for (auto const& form : keyless_forms)
        sweep({}, form, false);
    // A password command's option, from its rows: "sshpass -p V", "mysql -pV", "curl -u me:V", SQL's "BY 'V'".
    for (auto const& row : redact::rows::password_options) {
        bool const quoted = row.option[0] != '-';
        auto const text = std::string(row.command).append(" ").append(row.option).append(row.attached_only ? "" : " ")
                              .append(row.user_pair ? "me:" : "").append(quoted ? "'V' host" : "V host");
        sweep({}, Form { text, quoted ? " '" : " ", 0 }, false);
    }
    return swept;
}

// How often `what` stands in `text`.
inline std::size_t occurrences(std::string_view text, std::string_view what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Whether `masked` shows a byte of the line's secret: one of its letters, or its mark more often than the line
// around the secret holds it. A mark that starts the secret may stay as the syntax it also reads as: a quotation
// or a list it opens, a separator it goes on ("token==x", "token=>x").
inline bool shows_secret(Line const& line, std::string_view masked)
{
    std::string unmasked(masked);
    for (auto at = unmasked.find(redaction_mask); at != std::string::npos; at = unmasked.find(redaction_mask))
        unmasked.erase(at, redaction_mask.size());
    std::string around = line.text;
    around.erase(around.find(line.secret), line.secret.size());
    bool const letter = std::ranges::any_of(unmasked, [](char c) { return c >= 'A' && c <= 'Z'; });
    bool const opens = line.secret.starts_with(line.mark);
    return letter || (!opens && occurrences(unmasked, line.mark) > occurrences(around, line.mark));
}

} // namespace orvane::core::sweep
