#include <cstdio>

#ifdef STEPLOOM_WITH_GUI
#include "app/GuiApp.h"
#endif

int main(int argc, char** argv) {
#ifdef STEPLOOM_WITH_GUI
    return steploom::runGui(argc, argv);
#else
    (void)argc;
    (void)argv;
    std::puts("Tonnika - StepLoom");
    return 0;
#endif
}
