// Writes the sweep's lines (libs/core/tests/secret_sweep.hpp), each case followed by a line of prose that ends what
// the case leaves open: a text for two builds' redact_lines to mask side by side (no_regression.sh).
#include "../../libs/core/tests/secret_sweep.hpp"

#include <iostream>

int main()
{
    std::ios::sync_with_stdio(false);
    for (auto const& line : orvane::core::sweep::lines())
        std::cout << line.text << "\nthe case ends here\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
}
