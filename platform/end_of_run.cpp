// End of run: the return code becomes the process exit status.
#include "platform/end_of_run.h"

#include <cstdlib>

namespace kv::platform {

namespace {
constexpr int HIGHEST_EXIT_STATUS = 255;
}

int exit_status_for(int return_code) {
    if (return_code < 0 || return_code > HIGHEST_EXIT_STATUS) return HIGHEST_EXIT_STATUS;
    return return_code;
}

void end_run(int return_code) { std::exit(exit_status_for(return_code)); }

}  // namespace kv::platform
