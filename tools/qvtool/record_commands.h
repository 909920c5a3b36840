// qvtool info, list, find, add and delete: a database and its records.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "database_access.h"

int RunInfo(const Invocation& invocation, Io& io);
int RunList(const Invocation& invocation, Io& io);
int RunFind(const Invocation& invocation, Io& io);
int RunAdd(const Invocation& invocation, Io& io);
int RunDelete(const Invocation& invocation, Io& io);

// Calls `visit` with every record of `idx` whose first key fields hold the `typed` values
// (letters compared without regard to case), in index order. False with `*error` when there are
// more values than key fields, a value does not fit its field, or the search fails.
bool ForEachMatch(Database& db, IsamIndex* idx, const std::string& indexName,
                  const std::vector<std::string>& typed,
                  const std::function<void(const std::vector<std::string>&)>& visit,
                  std::string* error);
