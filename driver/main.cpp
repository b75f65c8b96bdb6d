#include "driver/command_line.h"
#include "driver/main_driver.h"
#include "model/run_state.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/posix/terminal.h"
#include "transfer/catalog_writer.h"

int main(int argc, char** argv)
{
    // Answered before the console starts, so the terminal is never touched.
    const driver::CommandLine command_line = driver::parse_command_line(argc, argv);
    if (command_line.request != driver::Request::run)
        return driver::answer(command_line);
    platform::console_start();
    platform::drives_init();
    transfer::catalog_start();
    platform::exit_program(driver::run(model::run_state()));
}
