// kvautorm: prints the maintenance reminder for the schedule kept in KV.DAT in the current
// directory. Takes no arguments, reads no input, never writes to the database. Into a pipe or a
// file it writes code page 437 bytes; on a terminal, the same screen as UTF-8 rows.
#include "platform/end_of_run.h"
#include "platform/system_date.h"
#include "platform/terminal_console.h"
#include "reminder/main_sequence.h"

int main() {
    kv::platform::ignore_broken_pipe();
    const auto console = kv::platform::standard_output_console();
    const kv::platform::SystemClock clock;
    kv::platform::end_run(kv::reminder::run_reminder(*console, clock));
}
