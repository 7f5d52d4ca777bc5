// Masks standard input line by line through one StreamRedactor, as the launcher masks a process's output, and writes
// each masked line to standard output: the program the masking's differential runs on each build (compare.py).
#include <orvane/core/redact.hpp>

#include <iostream>
#include <string>

int main()
{
    std::ios::sync_with_stdio(false);
    orvane::core::StreamRedactor redactor;
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << redactor.redact_line(line) << '\n';
    std::cout.flush();
    return std::cout ? 0 : 1;
}
