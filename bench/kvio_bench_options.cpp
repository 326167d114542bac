// Parsing of kvio-bench's arguments.
#include "bench/kvio_bench_options.h"

namespace kv::bench {
namespace {

// The longest last path component that split_path accepts.
constexpr std::size_t FILE_NAME_FIELD_LENGTH = 30;

// The value of an all-digit text no greater than limit.
std::optional<std::uint64_t> read_number(const std::string& text, std::uint64_t limit) {
    // UINT64_MAX has 20 digits, so any longer text is refused, leading zeros included.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // The test value <= (limit-digit)/10 holds exactly when value*10+digit fits under limit.
        // With limit 99,999,999 and the text "100000000", the ninth digit meets value 10,000,000
        // against (99,999,999-0)/10 = 9,999,999, so the text is refused. Both callers pass limits
        // above 9, so limit-digit cannot wrap.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Leaves ok false, so the caller only has to return the result.
ParsedOptions failure(std::string error) {
    ParsedOptions parsed;
    parsed.error = std::move(error);
    return parsed;
}

// Splits path into its directory and its last component.
bool split_path(const std::string& path, KvioBenchOptions& options) {
    const std::size_t slash = path.rfind('/');
    // "/tmp/run/B.DAT" gives "/tmp/run" and "B.DAT", "/K.DAT" gives "/" and "K.DAT", and a name
    // without a slash stays in ".". A trailing slash leaves an empty name, which is refused.
    options.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    options.file_name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !options.file_name.empty() && options.file_name.size() <= FILE_NAME_FIELD_LENGTH;
}

}  // namespace

std::optional<long> parse_record_count(const std::string& text) {
    const auto n = read_number(text, MAX_BENCH_RECORDS);
    // read_number accepts "0", so the lower bound of 1 is enforced here.
    if (!n || *n < 1) return std::nullopt;
    return static_cast<long>(*n);
}

ParsedOptions parse_kvio_bench_options(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    bool have_records = false;
    // Arguments are taken in name/value pairs, so a bare value such as "10" is read as an unknown
    // name. A repeated option overrides the earlier value.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        if (name != "--records" && name != "--file" && name != "--seed" && name != "--server") {
            return failure("unknown argument " + name);
        }
        if (i + 1 >= arguments.size()) return failure(name + " needs a value");
        const std::string& value = arguments[i + 1];
        if (name == "--records") {
            const auto n = parse_record_count(value);
            if (!n) return failure("--records must be a number from 1 to 99999999");
            parsed.options.records = *n;
            have_records = true;
        } else if (name == "--seed") {
            const auto seed = read_number(value, UINT64_MAX);
            if (!seed) return failure("--seed must be a decimal number");
            parsed.options.seed = *seed;
        } else if (name == "--server") {
            if (value.empty()) return failure("--server must name a PostgreSQL service");
            parsed.options.server = value;
        } else if (!split_path(value, parsed.options)) {
            return failure("--file must end in a name of 1 to 30 characters");
        }
    }
    // records has no usable default (0), so it must be given.
    if (!have_records) return failure("--records is required");
    parsed.ok = true;
    return parsed;
}

}  // namespace kv::bench
