// End of run: hands the program's return code to the operating system.
#pragma once

namespace kv::platform {

// The exit status for a return code: the code itself when it lies in 0..255, otherwise 255.
int exit_status_for(int return_code);

// Ends the process with exit_status_for(return_code). Exit handlers run on the way out, the
// database routine's closing among them, so a database file that is still open is closed
// cleanly.
[[noreturn]] void end_run(int return_code);

}  // namespace kv::platform
