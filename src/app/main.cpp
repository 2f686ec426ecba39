#include "app/HeadlessCommands.h"

#include <cstdio>

#ifdef STEPLOOM_WITH_GUI
#include "app/GuiApp.h"
#endif

int main(int argc, char** argv) {
    if (const int code = steploom::runHeadlessCommand(argc, argv); code >= 0) return code;
#ifdef STEPLOOM_WITH_GUI
    return steploom::runGui(argc, argv);
#else
    std::puts("Tonnika - StepLoom");
    return 0;
#endif
}
