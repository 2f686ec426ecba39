#include <cstdio>

int main(int, char**) {
    std::puts("Tonnika - StepLoom");
    return 0;
}
