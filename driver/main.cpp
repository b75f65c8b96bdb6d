#include "driver/main_driver.h"
#include "model/run_state.h"
#include "platform/console.h"
#include "platform/disk.h"

int main()
{
    platform::console_start();
    platform::drives_init();
    platform::exit_program(driver::run(model::run_state()));
}
