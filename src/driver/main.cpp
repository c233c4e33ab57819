// Entry point; start-up and shut-down live in the driver layer.
#include "driver/startup.h"

int main(int argc, char **argv) { return RunProgram(argc, argv); }
