// kvdb: makes, edits, previews, backs up and checks the maintenance database KV.DAT.
#include "platform/console.h"
#include "tools/command_line.h"

int main(int argc, char** argv) {
    kv::platform::ignore_broken_pipe();
    return kv::tools::run_command_line(argc, argv);
}
