// File status values: the two-character outcome of every indexed-file operation.
//
// The first character is the class: '0' success, '1' no next or previous record, '2' key
// condition, '3' permanent error, '4' operation in the wrong order, '9' failure reported by
// the operating system or the storage engine; for class 9 the second byte is a binary number
// 0..255, not a digit.
//
// The values this handler gives, in one table:
//
//   "00"   success
//   "10"   read next / read previous: no following / preceding record
//   "22"   write: a record with that key exists (nothing written)
//   "23"   read by key, start, rewrite, delete: no such record (start: every key is less)
//   "35"   open: no file of that name (the open never creates it); for a link to a server
//          table (indexed_file_dispatch.h): the server has no table of that name
//   "37"   open: permission denied, or the name is not a regular file (a directory, say); for
//          a link: a link refused (owned by another user than the process's or root, or
//          writable by its group or others), or one whose service reaches the server over TCP
//          other than loopback without sslmode=verify-full
//   "38"   open: a side file of the database (-wal, -shm, -lock) is a symbolic link, a named
//          pipe or anything else but a regular file, or a rollback journal (-journal) lies
//          beside it (see side_files.h)
//   "39"   open: the file is not a maintenance database (not SQLite, zero bytes, damaged
//          header, another application id, format version or file definition); for a link:
//          a link this program cannot follow, or a server table that is not a maintenance
//          database
//   "41"   open: this opener already has a file open
//   "42"   close: no file open
//   "44"   write / rewrite: record length outside 50..1052 (nothing written)
//   "46"   read next / read previous: no valid position (after a failed start or read by key,
//          or after "10")
//   "47"   read or start with no file open
//   "48"   write with no file open
//   "49"   rewrite or delete with no file open
//   9/68   read, rewrite or delete of a record that another opener holds locked
//   9/N    any other engine or system failure, N being SQLite's primary result code:
//          5 busy beyond the bounded wait (or a restore replacing the file), 8 read-only,
//          9 a statement stopped by the time bound (a hostile file), 10 I/O error, 11 damaged file
//          or a stored row that breaks the file definition, 13 disk full, 14 cannot open (the lock
//          file included), and so on. On a server table the numbers mean the same kinds of
//          failure (pg_connection.h): 5 busy, 8 the server takes no writes, 9 no answer in
//          time, 10 the connection broke, 11 the table breaks the file definition, 13 the
//          server is out of space, 14 the server cannot be reached or refuses the login,
//          23 no privilege on the table.
#pragma once

#include <string>
#include <string_view>

namespace kv::storage {

struct FileStatus {
    char bytes[2];

    constexpr char status_class() const { return bytes[0]; }
    constexpr unsigned char detail() const { return static_cast<unsigned char>(bytes[1]); }
    constexpr bool is_success() const { return bytes[0] == '0'; }
    constexpr bool equals(std::string_view two) const {
        return two.size() == 2 && bytes[0] == two[0] && bytes[1] == two[1];
    }
    friend constexpr bool operator==(const FileStatus& a, const FileStatus& b) {
        return a.bytes[0] == b.bytes[0] && a.bytes[1] == b.bytes[1];
    }

    // Readable form for messages and test output: "23", or "9/68" for class 9.
    std::string to_string() const;
};

namespace file_status {
inline constexpr FileStatus SUCCESS{{'0', '0'}};
inline constexpr FileStatus END_OF_FILE{{'1', '0'}};
inline constexpr FileStatus DUPLICATE_KEY{{'2', '2'}};
inline constexpr FileStatus RECORD_NOT_FOUND{{'2', '3'}};
inline constexpr FileStatus FILE_MISSING{{'3', '5'}};
inline constexpr FileStatus PERMISSION_DENIED{{'3', '7'}};
inline constexpr FileStatus SIDE_FILE_REFUSED{{'3', '8'}};
inline constexpr FileStatus NOT_THIS_FILE{{'3', '9'}};
inline constexpr FileStatus ALREADY_OPEN{{'4', '1'}};
inline constexpr FileStatus NOT_OPEN_FOR_CLOSE{{'4', '2'}};
inline constexpr FileStatus BAD_RECORD_LENGTH{{'4', '4'}};
inline constexpr FileStatus NO_POSITION{{'4', '6'}};
inline constexpr FileStatus NOT_OPEN_FOR_READ{{'4', '7'}};
inline constexpr FileStatus NOT_OPEN_FOR_WRITE{{'4', '8'}};
inline constexpr FileStatus NOT_OPEN_FOR_REWRITE{{'4', '9'}};
inline constexpr FileStatus RECORD_LOCKED{{'9', static_cast<char>(68)}};

// Class 9 with a number as second byte.
constexpr FileStatus system_failure(unsigned char number) {
    return FileStatus{{'9', static_cast<char>(number)}};
}
}  // namespace file_status

}  // namespace kv::storage
