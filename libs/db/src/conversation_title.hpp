#pragma once

#include <string>
#include <string_view>

namespace orvane::db {

// A conversation's title from its first question: the first non-blank line, trimmed, runs of white space made
// one space, cut to 80 characters (79 and "…") on a character boundary; "New conversation" when all is blank.
[[nodiscard]] std::string conversation_title(std::string_view first_question);

} // namespace orvane::db
