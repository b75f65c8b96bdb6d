/*
 * Hands the arguments to the driver and returns its exit status.
 */
#include "driver/main_driver.h"

int main(int argc, char** argv) { return driver::program_main(argc, argv); }
