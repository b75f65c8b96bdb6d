#include "driver/main_driver.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/posix/terminal.h"

int main()
{
    platform::console_start();
    platform::drives_init();
    platform::exit_program(driver::run(driver::run_state()));
}
