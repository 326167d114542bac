// Runs the project's programs as whole processes for end-to-end tests: in a given directory,
// with given standard input, capturing standard output and standard error and the exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv::tests {

struct ProgramResult {
    int exit_status = -1;     // the exit status, or 128 + signal number when killed
    std::string output;       // standard output, byte for byte
    std::string errors;       // standard error
};

enum class StandardOutput { CAPTURED, CLOSED, BROKEN_PIPE, TERMINAL };

// Runs argv[0] (a path) with the arguments argv[1..] in directory, feeding input on standard
// input. With CLOSED the program starts with descriptor 1 closed; with BROKEN_PIPE it writes to
// a pipe whose reading end is already closed; with TERMINAL its standard output is a
// pseudo-terminal whose output processing is off, so that what it writes is captured byte for
// byte ("\n" is not made "\r\n").
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::filesystem::path& directory, const std::string& input = "",
                          StandardOutput standard_output = StandardOutput::CAPTURED);

// Path of a program built into the project's bin directory.
std::string project_program(const std::string& name);

// A scratch directory removed when the object goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

}  // namespace kv::tests
