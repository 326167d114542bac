#include "tools/usage_errors.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <string_view>
#include <vector>

#include "formats/byte_escape.h"
#include "tools/closest_name.h"
#include "tools/command_support.h"

namespace kv::tools {
namespace {

// ---- words ---------------------------------------------------------------------------------

std::string typed_word(std::string_view typed) {
    return "'" + formats::escape_for_message(typed) + "'";
}

// "a", "a or b", "a, b or c" (joint " or "), or with " and ".
std::string listed(const std::vector<std::string>& words, std::string_view joint) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? std::string(joint) : ", ";
        text += words[i];
    }
    return text;
}

// CLI11's own sentence as a clause of a kvdb message: escaped, its first letter small.
std::string as_clause(std::string_view text) {
    std::string clause = formats::escape_for_message(text);
    if (!clause.empty()) {
        clause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(clause[0])));
    }
    return clause;
}

// The text before and after the first occurrence of separator; all of text and nothing when
// it has none.
std::pair<std::string, std::string> split_at(std::string_view text, std::string_view separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return {std::string(text), ""};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + separator.size()))};
}

// ---- the command tree ----------------------------------------------------------------------

bool is_group(const CLI::App& command) { return !command.get_subcommands({}).empty(); }

std::vector<std::string> command_names(const CLI::App& group) {
    std::vector<std::string> names;
    for (const CLI::App* command : group.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

std::vector<std::string> option_names(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

const CLI::App* find_command(const CLI::App& group, std::string_view name) {
    for (const CLI::App* command : group.get_subcommands({})) {
        if (command->get_name() == name) return command;
    }
    return nullptr;
}

// The command the arguments chose: the deepest one parsed.
const CLI::App& chosen_command(const CLI::App& app) {
    const CLI::App* current = &app;
    while (!current->get_subcommands().empty()) current = current->get_subcommands().front();
    return *current;
}

bool takes_value(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// ---- before parsing: unknown words ---------------------------------------------------------

// Whether CLI11 reads argument as an option rather than as a value: "-x" and "--name", but not
// "-", "--" or a negative number such as "-1" (kvdb has no option named by a digit).
bool is_option_word(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-' || argument == "--") return false;
    return !std::isdigit(static_cast<unsigned char>(argument[1]));
}

// The name an option word gives: "--date" of "--date=today".
std::string option_name(std::string_view word) {
    return std::string(word.substr(0, word.find('=')));
}

std::string unknown_message(const CLI::App& where, std::string_view kind, std::string_view typed,
                            const std::vector<std::string>& known) {
    std::string what = "unknown " + std::string(kind) + " " + typed_word(typed);
    if (const auto closest = closest_name(typed, known)) {
        what += " (did you mean '" + *closest + "'?)";
    }
    return usage_message(command_path(where), what);
}

// ---- after parsing: what each kind of failure means ----------------------------------------

// What an option's values are, from the value type it shows in its help: "seconds" for
// SECONDS, "a whole number" for INT.
std::string value_kind(const CLI::Option* option) {
    const std::string type =
        option == nullptr ? std::string() : split_at(option->get_type_name(), ":").first;
    if (type == "INT" || type == "UINT" || type.empty()) return "a whole number";
    if (type == "FLOAT" || type == "NUMBER") return "a number";
    std::string kind;
    for (const char c : type)
        kind += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return kind;
}

struct NumberRange {
    std::string low;
    std::string high;
};

// The range CLI::Range names when it refuses a value: "Value 1e3 not in range 0 to 3600".
std::optional<NumberRange> refused_range(std::string_view detail) {
    constexpr std::string_view MARK = " not in range ";
    const std::size_t at = detail.rfind(MARK);
    if (!detail.starts_with("Value ") || at == std::string_view::npos) return std::nullopt;
    const auto [low, high] = split_at(detail.substr(at + MARK.size()), " to ");
    if (high.empty()) return std::nullopt;
    return NumberRange{low, high};
}

// "--wait takes seconds from 0 to 3600, not '1e3'"; "--count takes a whole number, not 'x'".
std::string takes_message(const std::string& name, const CLI::Option* option,
                          const std::optional<NumberRange>& range, std::string_view typed) {
    const std::string kind = value_kind(option);
    std::string takes = name + " takes ";
    if (range) {
        takes += kind + " from " + range->low + " to " + range->high;
    } else {
        takes += kind.starts_with("a ") ? kind : "a number of " + kind;
    }
    return takes + ", not " + typed_word(typed);
}

// The values typed for option, as they were given.
std::string typed_values(const CLI::Option* option) {
    if (option == nullptr) return "";
    std::string typed;
    for (const std::string& value : option->results()) typed += (typed.empty() ? "" : " ") + value;
    return typed;
}

// CLI11's RequiredError: a command group given no command, or arguments and options missing.
std::string missing_message(const CLI::App& command, std::string_view said) {
    if (is_group(command))
        return "a command is required: " + listed(command_names(command), " or ");
    std::vector<std::string> missing;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_required() && option->count() == 0) missing.push_back(option->get_name());
    }
    if (missing.empty()) return as_clause(said);
    return listed(missing, " and ") + (missing.size() == 1 ? " is required" : " are required");
}

// CLI11's ValidationError, "NAME: DETAIL": kvdb's own checks say it whole, naming the option
// first; CLI::Range's refusal becomes what the option takes.
std::string refused_value_message(const CLI::App& command, std::string_view said) {
    const auto [name, detail] = split_at(said, ": ");
    if (detail.starts_with(name + " ")) return detail;
    const CLI::Option* option = command.get_option_no_throw(name);
    if (const auto range = refused_range(detail)) {
        return takes_message(name, option, range, typed_values(option));
    }
    return as_clause(said);
}

// CLI11's ConversionError: "Could not convert: NAME = VALUE" for a value of the wrong type, or
// a value given to a switch.
std::string unconverted_message(const CLI::App& command, std::string_view said) {
    constexpr std::string_view PREFIX = "Could not convert: ";
    if (said.starts_with(PREFIX)) {
        const std::string name = split_at(said.substr(PREFIX.size()), " = ").first;
        const CLI::Option* option = command.get_option_no_throw(name);
        return takes_message(name, option, std::nullopt, typed_values(option));
    }
    const std::string name = split_at(said, ":").first;
    const CLI::Option* option = command.get_option_no_throw(name);
    if (option != nullptr && !takes_value(*option)) {
        return name + " is a switch: give it without a value";
    }
    return as_clause(said);
}

// CLI11's ArgumentMismatch, "NAME: ...": an option given without its value.
std::string mismatch_message(const CLI::App& command, std::string_view said) {
    const std::string name = split_at(said, ":").first;
    const CLI::Option* option = command.get_option_no_throw(name);
    if (option != nullptr && takes_value(*option)) return name + " needs a value after it";
    return as_clause(said);
}

// CLI11's ExcludesError, "A excludes B", and RequiresError, "A requires B".
std::string pair_message(std::string_view said, std::string_view verb, std::string_view told) {
    const auto [first, second] = split_at(said, verb);
    if (second.empty()) return as_clause(said);
    return first + " " + std::string(told) + " " + second;
}

// CLI11's ExtrasError: arguments after the last one the command takes.
std::string extras_message(const CLI::App& command, std::string_view said) {
    std::vector<std::string> extras;
    for (const std::string& extra : command.remaining()) extras.push_back(typed_word(extra));
    if (extras.empty()) return as_clause(said);
    return (extras.size() == 1 ? "unexpected argument " : "unexpected arguments ") +
           listed(extras, " and ");
}

std::string what_is_wrong(const CLI::App& command, const CLI::ParseError& error) {
    const std::string_view said = error.what();
    if (dynamic_cast<const CLI::RequiredError*>(&error)) return missing_message(command, said);
    if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        return refused_value_message(command, said);
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        return unconverted_message(command, said);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return mismatch_message(command, said);
    if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
        return pair_message(said, " excludes ", "and") + " cannot be given together; choose one";
    }
    if (dynamic_cast<const CLI::RequiresError*>(&error)) {
        return pair_message(said, " requires ", "needs") + " as well";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) return extras_message(command, said);
    return as_clause(said);
}

}  // namespace

std::string command_path(const CLI::App& command) {
    std::string path;
    for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) {
        path = (at->get_parent() == nullptr ? "kvdb" : at->get_name()) +
               (path.empty() ? "" : " " + path);
    }
    return path;
}

std::optional<std::string> unknown_word_message(const CLI::App& app, int argc,
                                                const char* const* argv) {
    const CLI::App* current = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (is_option_word(argument)) {
            const std::string name = option_name(argument);
            const CLI::Option* option = current->get_option_no_throw(name);
            if (option == nullptr) {
                return unknown_message(*current, "option", name, option_names(*current));
            }
            const bool value_follows = takes_value(*option) && name.size() == argument.size();
            if (value_follows && i + 1 < argc && !is_option_word(argv[i + 1]) &&
                std::string_view(argv[i + 1]) != "--") {
                ++i;
            }
            continue;
        }
        if (!is_group(*current)) continue;  // an argument of the command
        const CLI::App* next = find_command(*current, argument);
        if (next == nullptr) {
            return unknown_message(*current, "command", argument, command_names(*current));
        }
        current = next;
    }
    return std::nullopt;
}

std::string parse_failure_message(const CLI::App& app, const CLI::ParseError& error) {
    const CLI::App& command = chosen_command(app);
    return usage_message(command_path(command), what_is_wrong(command, error));
}

}  // namespace kv::tools
