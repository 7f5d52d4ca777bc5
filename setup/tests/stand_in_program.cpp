// Stands in for the launcher and the games in the setup's tests: it leaves a mark when asked, and stays
// running when asked, so a test can see it started or hold it "running".
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    if (char const* marker = std::getenv("ORVANE_STAND_IN_MARKER")) {
        if (std::FILE* file = std::fopen(marker, "w"))
            std::fclose(file);
    }
    if (std::getenv("ORVANE_STAND_IN_STAY") != nullptr)
        ::pause();
    return 0;
}
