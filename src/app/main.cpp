// Program entry: builds the version line, starts the application and shuts it down.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
