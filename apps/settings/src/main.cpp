#include "lib.hpp"

int main()
{
    settings::app_main();
    return 0;
}
