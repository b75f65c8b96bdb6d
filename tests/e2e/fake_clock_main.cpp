// zeb as it ships, except that every proposal search lasts at least
// ZEB_TEST_SEARCH_MS milliseconds: built for the end-to-end tests of the
// indicator shown while a search runs, and never installed.
#include <cstdlib>

#include "media/drives.h"
#include "driver/command_line.h"
#include "driver/main_driver.h"
#include "driver/search_indicator.h"
#include "model/run_state.h"
#include "terminal/console.h"
#include "os/file_search.h"

int main(int argc, char** argv)
{
    if (const char* ms = std::getenv("ZEB_TEST_SEARCH_MS"))
        driver::pace_searches_for_tests(std::strtol(ms, nullptr, 10));
    const driver::CommandLine command_line = driver::parse_command_line(argc, argv);
    if (command_line.request != driver::Request::run)
        return driver::answer(command_line);
    terminal::console_start();
    media::drives_init();
    terminal::exit_program(driver::run(model::run_state()));
}
