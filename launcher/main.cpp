// orvane-launcher: the program players start.
#include "app/run.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return orvane::launcher::run(std::vector<std::string>(argv + 1, argv + argc));
}
