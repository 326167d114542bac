#include "tools/command_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "formats/calendar_text.h"
#include "tools/commands.h"
#include "tools/database_location.h"

namespace kv::tools {

int report_failure(std::string_view command, std::string_view message, int status) {
    std::cerr << "kvdb " << command << ": " << message << "\n";
    return status;
}

formats::Parsed<std::string> read_whole_file(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string content;
    int error = in ? 0 : errno;
    if (in) {
        char chunk[8192];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) content.append(chunk, got);
        if (std::ferror(in)) error = errno;
        std::fclose(in);
    }
    if (error != 0) {
        return formats::Parsed<std::string>::failure("cannot read " + path + ": " +
                                                     std::strerror(error) +
                                                     "; check the name and its permissions");
    }
    return formats::Parsed<std::string>::success(std::move(content));
}

int write_standard_output(std::string_view command, std::string_view text) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
    if (std::cout) return EXIT_OK;
    return report_failure(command, "cannot write standard output", EXIT_FAILED);
}

formats::Parsed<runtime::CalendarDate> chosen_day(const std::string& date_option) {
    if (date_option.empty())
        return formats::Parsed<runtime::CalendarDate>::success(runtime::SystemClock().today());
    auto day = formats::parse_iso_date(date_option);
    if (!day) return formats::Parsed<runtime::CalendarDate>::failure("--date " + day.error());
    return day;
}

std::unique_ptr<DatabaseSession> open_database(std::string_view command, const std::string& file) {
    auto location = enter_database_directory(file);
    if (!location) {
        report_failure(command, location.error(), EXIT_FAILED);
        return nullptr;
    }
    auto session = std::make_unique<DatabaseSession>(location.value());
    if (const auto problem = session->open()) {
        report_failure(command, *problem, EXIT_FAILED);
        return nullptr;
    }
    return session;
}

}  // namespace kv::tools
