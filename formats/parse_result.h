// Parsed<T>: the outcome of reading some text: either the value it stands for, or a message
// that tells the user why the text was refused. The readers of kvdb's text formats (request
// scripts, dumps, schedule files) return it instead of throwing, so that a caller can put the
// message in front of the user with the line it came from.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kv::formats {

template <class T>
class Parsed {
  public:
    // A successful outcome holding the value.
    static Parsed success(T value) {
        Parsed parsed;
        parsed.value_.emplace(std::move(value));
        return parsed;
    }

    // A refused text; the message says why, in words meant for the user.
    static Parsed failure(std::string message) {
        Parsed parsed;
        parsed.error_ = std::move(message);
        return parsed;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // The value; only meaningful when ok().
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }

    // The message; empty when ok().
    const std::string& error() const { return error_; }

  private:
    Parsed() = default;

    std::optional<T> value_;
    std::string error_;
};

}  // namespace kv::formats
