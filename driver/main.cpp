#include "media/drives.h"
#include "driver/command_line.h"
#include "driver/main_driver.h"
#include "driver/unattended_run.h"
#include "model/run_state.h"
#include "terminal/console.h"
#include "os/file_search.h"
#include "catalogue/catalog_writer.h"

int main(int argc, char** argv)
{
    // Answered before the console starts, so the terminal is never touched.
    const driver::CommandLine command_line = driver::parse_command_line(argc, argv);
    if (driver::is_unattended(command_line.request))
        return driver::run_unattended(command_line);
    if (command_line.request != driver::Request::run)
        return driver::answer(command_line);
    terminal::console_start();
    media::drives_init();
    catalogue::catalog_start();
    terminal::exit_program(driver::run(model::run_state()));
}
