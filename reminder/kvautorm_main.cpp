// kvautorm: prints the maintenance reminder for the schedule kept in KV.DAT in the current
// directory. Takes no arguments, reads no input, never writes to the database.
#include "reminder/main_sequence.h"
#include "runtime/console.h"
#include "runtime/end_of_run.h"
#include "runtime/system_date.h"

int main() {
    kv::runtime::ignore_broken_pipe();
    kv::runtime::StandardOutputConsole console;
    const kv::runtime::SystemClock clock;
    kv::runtime::end_run(kv::reminder::run_reminder(console, clock));
}
