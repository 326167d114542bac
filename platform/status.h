// Status and Result<T>: how every operation that is not a request on the indexed file reports
// its outcome (the handler's file statuses, storage/file_status.h, stay the routine's own
// language). A Status is success, or a failure of a kind with a message in words meant for the
// user, naming what failed and, where there is one, the system's or the engine's own number
// (an errno value, an SQLite result code). A Result<T> is a value, or the Status of its failure.
// Nothing throws; callers look at ok() and put the message in front of the user.
//
// The kinds are the ones callers act on differently:
//   ALREADY_EXISTS  the thing to be made is there already; nothing was changed
//   IN_USE          another program has what is needed; try again when it is done
//   REFUSED         something found is not ours or not allowed (a foreign side file, a group
//                   that cannot be kept); the message says what
//   FAILED          the system or the engine failed
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::platform {

class Status {
  public:
    enum class Code { OK, ALREADY_EXISTS, IN_USE, REFUSED, FAILED };

    // Success: no kind, no message.
    Status() = default;
    static Status ok() { return Status(); }
    static Status already_exists(std::string message) {
        return Status(Code::ALREADY_EXISTS, std::move(message), 0);
    }
    static Status in_use(std::string message) {
        return Status(Code::IN_USE, std::move(message), 0);
    }
    static Status refused(std::string message) {
        return Status(Code::REFUSED, std::move(message), 0);
    }
    // system_error: the errno value or the engine's result code behind the failure, 0 if none.
    static Status failed(std::string message, int system_error = 0) {
        return Status(Code::FAILED, std::move(message), system_error);
    }

    bool is_ok() const { return code_ == Code::OK; }
    explicit operator bool() const { return is_ok(); }
    Code code() const { return code_; }
    // The message; empty on success.
    const std::string& message() const { return message_; }
    int system_error() const { return system_error_; }

  private:
    Status(Code code, std::string message, int system_error)
        : code_(code), message_(std::move(message)), system_error_(system_error) {}

    Code code_ = Code::OK;
    std::string message_;
    int system_error_ = 0;
};

template <class T>
class Result {
  public:
    // A success holding the value.
    static Result success(T value) {
        Result result;
        result.value_.emplace(std::move(value));
        return result;
    }
    // A failure (of kind FAILED); the message says why, in words meant for the user.
    static Result failure(std::string message) {
        return Result(Status::failed(std::move(message)));
    }
    // A failure with its status, which must not be a success.
    Result(Status failed) : status_(std::move(failed)) {}  // NOLINT: a failed Status converts

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // The value; only meaningful when ok().
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }

    // The failure's message; empty when ok().
    const std::string& error() const { return status_.message(); }
    // Success when ok(); otherwise the failure.
    const Status& status() const { return status_; }

  private:
    Result() = default;

    std::optional<T> value_;
    Status status_;
};

// What the user should know of an operation that succeeded (a side file moved aside, an owner
// that could not be kept), one sentence each.
using Notes = std::vector<std::string>;

}  // namespace kv::platform
