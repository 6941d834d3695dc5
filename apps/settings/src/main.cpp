#include <cstdio>

// The window and its sections arrive with the application shell; until then
// the program says so rather than pretending to run.
int main()
{
    std::puts("Vesk Settings: the application shell is not built yet.");
    return 0;
}
