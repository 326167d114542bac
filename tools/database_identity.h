// The identity of a maintenance database: 32 lowercase hexadecimal digits (128 bits) that kvdb
// keeps in a record of its own, so that what kvdb hands to other programs about a database (the
// UIDs of its calendar events) tells it apart from every other database and stays the same for as
// long as it is the same database.
//
// The record: key dbio::kvdb_record_key(dbio::KVDB_IDENTITY_NAME) ("~KVDB", 11 spaces,
// "IDENTITY", 26 spaces), tag 0, data the 32 digits. The reminder never reads it.
//
// Where an identity comes from:
//   - kvdb create and kvdb load give the new database a random one (getrandom(2));
//   - kvdb restore keeps the identity of the file it replaces (restore_identity);
//   - a database without one (made before identities existed, or by another program) is known by
//     the identity derived from its resolved path (path_identity) until the first schedule
//     change kvdb makes in it stores a random one: a path can name another database on another
//     machine, so it is not kept as the identity; the UIDs change once then.
// A record under the identity key that holds anything but 32 lowercase hex digits counts as no
// identity, and is replaced at the next schedule change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "tools/database_session.h"

namespace kv::tools {

inline constexpr std::size_t IDENTITY_LENGTH = 32;

// The 50-byte key of the identity record.
std::string identity_record_key();

// Whether data is an identity: exactly 32 lowercase hexadecimal digits.
bool is_identity(std::string_view data);

// A new identity from the system's random source (getrandom(2), which blocks until the source
// is ready). Fails with the system's reason when it gives no random bytes.
platform::Result<std::string> random_identity();

// The identity derived from a path: the first 128 bits of the SHA-256 of its bytes, in hex.
// The same path always gives the same identity.
std::string path_identity(std::string_view resolved_path);

// The identity stored in the open database: nothing when it has no identity record or the record
// holds no identity. Fails, naming the file, when the record cannot be read.
platform::Result<std::optional<std::string>> stored_identity(DatabaseSession& session);

// The identity that names the open database: the stored one, else the one derived from the
// resolved path of its file (the session's name in the current directory). Changes nothing.
// Fails, naming the file, when the record cannot be read or the path cannot be resolved.
platform::Result<std::string> database_identity(DatabaseSession& session);

// Stores identity as the database's identity record (IOAR, tag 0). Fails, naming the file and
// the failure.
platform::Status store_identity(DatabaseSession& session, std::string_view identity);

// Stores a random identity when the database has no identity yet; does nothing when it has one.
// Fails as the reads and the write do: the database then keeps no identity, and is still known
// by the one derived from its path.
platform::Status keep_identity(DatabaseSession& session);

}  // namespace kv::tools
