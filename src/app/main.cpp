#include "app/HeadlessCommands.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const int code = steploom::runHeadlessCommand(argc, argv); code >= 0) return code;
    std::puts("Tonnika - StepLoom");
    return 0;
}
