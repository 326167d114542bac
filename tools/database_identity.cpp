/*
 * Derives, reads and stores a database's identity: sixteen bytes written as 32 lowercase hex
 * digits, taken either from the system's random source or from the SHA-256 of a resolved path.
 * Both database_identity and keep_identity consult the stored record first. The path is resolved
 * only when no valid record exists, and only keep_identity writes, and then only when no valid
 * identity is stored.
 */
#include "tools/database_identity.h"

#include <nettle/sha2.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dbio/kvdb_records.h"

namespace kv::tools {
namespace {

// Two hex digits per byte, so 32 digits need 16 bytes.
constexpr std::size_t IDENTITY_BYTES = IDENTITY_LENGTH / 2;
constexpr std::uint16_t IDENTITY_TAG = 0;

// Writes the high nibble first, in lowercase, so the result passes is_identity; byte 0x3f gives
// "3f".
std::string hex_of(const unsigned char* bytes, std::size_t count) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += DIGITS[bytes[i] >> 4];
        hex += DIGITS[bytes[i] & 0x0F];
    }
    return hex;
}

// The full name of name in the current directory, every symbolic link resolved.
platform::Result<std::string> resolved(const std::string& name) {
    // Given a null buffer, realpath allocates the result itself, and the unique_ptr frees it on
    // every way out.
    const std::unique_ptr<char, decltype(&std::free)> path(::realpath(name.c_str(), nullptr),
                                                           &std::free);
    if (!path) return platform::Status::failed(std::strerror(errno), errno);
    return platform::Result<std::string>::success(path.get());
}

}  // namespace

std::string identity_record_key() { return dbio::kvdb_record_key(dbio::KVDB_IDENTITY_NAME); }

bool is_identity(std::string_view data) {
    return data.size() == IDENTITY_LENGTH && std::all_of(data.begin(), data.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

platform::Result<std::string> random_identity() {
    std::array<unsigned char, IDENTITY_BYTES> bytes{};
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop resumes at got until all 16 are
    // filled; an interrupted call is retried.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            return platform::Status::failed(
                std::string("the system gave no random bytes: ") + std::strerror(errno), errno);
        }
        got += static_cast<std::size_t>(n);
    }
    return platform::Result<std::string>::success(hex_of(bytes.data(), bytes.size()));
}

std::string path_identity(std::string_view resolved_path) {
    sha256_ctx context;
    sha256_init(&context);
    // Hashes exactly the path's bytes, with no terminating NUL, and keeps only the first 16 of the
    // 32 digest bytes; an empty path still yields a valid identity.
    sha256_update(&context, resolved_path.size(),
                  reinterpret_cast<const std::uint8_t*>(resolved_path.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return hex_of(digest.data(), IDENTITY_BYTES);
}

platform::Result<std::optional<std::string>> stored_identity(DatabaseSession& session) {
    using Result = platform::Result<std::optional<std::string>>;
    const RequestOutcome outcome = session.read(identity_record_key());
    if (outcome.not_found()) return Result::success(std::nullopt);
    if (!outcome.succeeded()) {
        return platform::Status::failed("cannot read the identity record of " +
                                        session.location().shown + " (" +
                                        describe_failure(outcome) + ")" + failure_advice(outcome));
    }
    std::string data = session.data();
    // Malformed data counts as no identity rather than as a failure, so keep_identity will
    // overwrite it.
    if (!is_identity(data)) return Result::success(std::nullopt);
    return Result::success(std::move(data));
}

platform::Result<std::string> database_identity(DatabaseSession& session) {
    auto stored = stored_identity(session);
    if (!stored) return stored.status();
    // A stored identity wins even when the path would give a different one.
    if (stored.value()) return platform::Result<std::string>::success(*stored.value());
    const auto path = resolved(session.location().name);
    if (!path) {
        return platform::Status::failed("cannot find where " + session.location().shown +
                                        " lies: " + path.error());
    }
    return platform::Result<std::string>::success(path_identity(path.value()));
}

platform::Status store_identity(DatabaseSession& session, std::string_view identity) {
    const RequestOutcome outcome = session.write(identity_record_key(), IDENTITY_TAG, identity);
    if (outcome.succeeded()) return platform::Status::ok();
    return platform::Status::failed("cannot store the identity record in " +
                                    session.location().shown + " (" + describe_failure(outcome) +
                                    ")" + failure_advice(outcome));
}

platform::Status keep_identity(DatabaseSession& session) {
    const auto stored = stored_identity(session);
    if (!stored) return stored.status();
    // Only a missing or malformed record leads to the write, so an existing identity is never
    // replaced.
    if (stored.value()) return platform::Status::ok();
    const auto identity = random_identity();
    if (!identity) return identity.status();
    return store_identity(session, identity.value());
}

}  // namespace kv::tools
