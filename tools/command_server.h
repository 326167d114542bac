// What kvdb does differently when the database is a table on a PostgreSQL server, reached
// through a link file in the database file's place (storage/server_link.h): making the table
// and its link (kvdb create --server), and putting a dump in place of the table's records (kvdb
// restore, in one transaction). Every other command reaches the table through the database
// routine, as it reaches a file.
#pragma once

#include <optional>
#include <string>

#include "tools/command_context.h"
#include "tools/commands.h"
#include "tools/dump_input.h"

namespace kv::tools {

// kvdb create --server: the table options.server names, and the link in options.file's place.
// Refuses (exit 1, nothing changed) when the file exists or the service has a table of that
// name already.
int create_on_server(const CommandContext& context, const CreateOptions& options);

// Whether name, in the current directory, is a link that the database routine follows to a
// server table.
bool is_server_database(const std::string& name);

// kvdb restore onto the table the link name (in the current directory) leads to: every record
// of dump in place of the table's, in one transaction, or nothing changed. shown names the
// database file and dump_shown the dump, as messages show them. With kept_identity (the
// identity the table holds now), the dump's identity record is left out and that identity is
// stored instead, as a restored file keeps the identity of the file it replaces.
int restore_on_server(const CommandContext& context, DumpInput& dump, const std::string& name,
                      const std::string& shown, const std::string& dump_shown,
                      const std::optional<std::string>& kept_identity);

}  // namespace kv::tools
