/*
 * Reads and writes the small text file that links a directory to a server table: a first line made
 * of a mark and a version number, followed by service=NAME and table=NAME lines. read_server_link
 * reads through one descriptor and checks, in order, the mark, the size, the version and the
 * file's owner and mode; only then are the settings parsed, so a file owned by another user is
 * refused before any setting in it is used. write_server_link only ever creates a new file and
 * fills it with server_link_text, which parse_settings reads back.
 */
#include "storage/server_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/server_table.h"

namespace kv::storage {
namespace {

constexpr std::size_t MAX_SERVICE_NAME_LENGTH = 63;

// The file's content, up to one byte more than a link may have, through an open descriptor
// whose owner and mode go into info.
std::optional<std::string> read_small_file(const std::string& path, struct stat& info) {
    // O_NONBLOCK keeps open() from blocking on a FIFO. The fstat runs on the same descriptor, so
    // the checks apply to the very file that is read; anything but a regular file gives nullopt.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    std::string content;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        // One byte beyond MAX_SERVER_LINK_SIZE is read so that an oversized file shows up as
        // content longer than the limit instead of being cut to a length that would pass.
        char buffer[MAX_SERVER_LINK_SIZE + 1];
        std::size_t got = 0;
        while (got < sizeof buffer) {
            const ssize_t n = ::read(descriptor, buffer + got, sizeof buffer - got);
            // A read interrupted by EINTR is retried; a read error or end of file keeps what was
            // read so far.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        content.assign(buffer, got);
    } else {
        ::close(descriptor);
        return std::nullopt;
    }
    ::close(descriptor);
    return content;
}

// Splits at '\n' and drops one trailing '\r', so CRLF files read the same as LF files. A final
// newline adds no empty line, but a blank line in the middle stays as an empty string. For
// example, "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(from, end - from));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// Why the owner and mode forbid following the link, or nothing.
std::optional<std::string> ownership_problem(const struct stat& info) {
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return "it belongs to another user (uid " + std::to_string(info.st_uid) +
               "); a link is followed only when it belongs to you or to root";
    }
    // Group or other write permission refuses the link even when the owner is right, because
    // another user could then change which service and table it names.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others may write it; a link is followed only when only its owner may write it "
               "(chmod go-w)";
    }
    return std::nullopt;
}

// The link in lines (after the first), or why they are not a link.
LinkReading parse_settings(const std::vector<std::string>& lines) {
    // reading starts as BROKEN and turns to LINK only after every line has passed, so each early
    // return reports BROKEN along with its problem.
    LinkReading reading;
    reading.kind = LinkReading::Kind::BROKEN;
    bool has_service = false;
    bool has_table = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t equals = line.find('=');
        // The line is split at the first '=', so a value may itself contain '=' and is then judged
        // by the name checks. For example, service=a=b gives the name service and the value a=b,
        // which service_name_problem refuses.
        const std::string name = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        // An empty line has no '=', so it makes the link BROKEN just as an unknown name does.
        if (equals == std::string::npos || (name != "service" && name != "table")) {
            reading.problem = where + "only service=NAME and table=NAME may follow the first line";
            return reading;
        }
        // seen refers to the flag for this line's name, so a second service= or table= line is
        // refused instead of overriding the first.
        bool& seen = name == "service" ? has_service : has_table;
        if (seen) {
            reading.problem = where + name + " is given twice";
            return reading;
        }
        seen = true;
        const auto problem =
            name == "service" ? service_name_problem(value) : table_name_problem(value);
        if (problem) {
            reading.problem = where + *problem;
            return reading;
        }
        (name == "service" ? reading.link.service : reading.link.table) = value;
    }
    if (!has_service) {
        reading.problem = "it names no service (service=NAME)";
        return reading;
    }
    // A link without a table= line names DEFAULT_SERVER_TABLE; service= has no default.
    if (!has_table) reading.link.table = std::string(DEFAULT_SERVER_TABLE);
    reading.kind = LinkReading::Kind::LINK;
    return reading;
}

}  // namespace

std::string server_link_text(const ServerLink& link) {
    // The lines come in the order and format parse_settings accepts, each ending in '\n', so a
    // link written from names that pass their checks reads back as LINK.
    return std::string(SERVER_LINK_MARK) + std::to_string(SERVER_LINK_VERSION) +
           "\nservice=" + link.service + "\ntable=" + link.table + "\n";
}

std::optional<std::string> service_name_problem(std::string_view name) {
    if (name.empty()) return "a service name may not be empty";
    if (name.size() > MAX_SERVICE_NAME_LENGTH) {
        return "a service name is at most " + std::to_string(MAX_SERVICE_NAME_LENGTH) + " bytes";
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so non-ASCII names are allowed. The bound 0x20 and below
        // catches the space and every ASCII control byte, and 0x7F is DEL.
        if (byte <= 0x20 || byte == 0x7F || c == '=' || c == '[' || c == ']') {
            return "a service name may not hold spaces, control characters, '=', '[' or ']'";
        }
    }
    return std::nullopt;
}

LinkReading read_server_link(const std::string& path) {
    struct stat info {};
    const std::optional<std::string> content = read_small_file(path, info);
    LinkReading reading;
    // A file that cannot be opened, is not a regular file or lacks the mark is no link at all, and
    // reading keeps the kind it was constructed with.
    if (!content || !content->starts_with(SERVER_LINK_MARK)) return reading;
    const std::vector<std::string> lines = lines_of(*content);
    reading.kind = LinkReading::Kind::BROKEN;
    // content holds at most MAX_SERVER_LINK_SIZE + 1 bytes, so one byte over the limit is enough
    // to detect an oversized file, which is reported as a broken link.
    if (content->size() > MAX_SERVER_LINK_SIZE) {
        reading.problem = "it is longer than a link can be";
        return reading;
    }
    const std::string version = lines[0].substr(SERVER_LINK_MARK.size());
    // The version is the rest of the first line after the mark. It is checked before ownership, so
    // an unknown version is reported as BROKEN even in a file another user owns.
    if (version != std::to_string(SERVER_LINK_VERSION)) {
        reading.problem = "it is a link of version " + version + ", which this program does " +
                          "not know (it knows version " + std::to_string(SERVER_LINK_VERSION) + ")";
        return reading;
    }
    // Ownership is judged on the fstat of the descriptor that was read, so the owner and mode
    // checked belong to the same file as the content.
    if (const auto refused = ownership_problem(info)) {
        reading.kind = LinkReading::Kind::REFUSED;
        reading.problem = *refused;
        return reading;
    }
    return parse_settings(lines);
}

platform::Status write_server_link(const std::string& path, const ServerLink& link) {
    // O_CREAT with O_EXCL fails with EEXIST whenever anything already has the name, a symbolic
    // link included, so an existing file is never overwritten or followed.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) {
        const int error = errno;
        if (error == EEXIST) return platform::Status::already_exists(path + " already exists");
        return platform::Status::failed("cannot create " + path + ": " + std::strerror(error),
                                        error);
    }
    // The umask may have taken bits away; the link is readable by every user of the database.
    ::fchmod(descriptor, 0644);
    const std::string text = server_link_text(link);
    std::size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // fsync makes the link durable before success is returned; create_server_database commits its
    // table only after this call succeeds.
    if (error == 0 && ::fsync(descriptor) != 0) error = errno;
    if (::close(descriptor) != 0 && error == 0) error = errno;
    // The first error found is the one kept. A half-written or unsynced link is removed, so the
    // path ends up holding either a whole link or nothing.
    if (error != 0) {
        ::unlink(path.c_str());
        return platform::Status::failed("cannot write " + path + ": " + std::strerror(error),
                                        error);
    }
    return platform::Status::ok();
}

}  // namespace kv::storage
