// Masks standard input as one text with redact_secrets and writes it to standard output: the path of a whole text
// (a key carried across lines, carriage returns), which same_masking.sh holds against redact_lines' line by line one.
#include <orvane/core/redact.hpp>

#include <iostream>
#include <iterator>
#include <string>

int main()
{
    std::ios::sync_with_stdio(false);
    std::string const text(std::istreambuf_iterator<char>(std::cin), {});
    std::cout << orvane::core::redact_secrets(text);
    std::cout.flush();
    return std::cout ? 0 : 1;
}
