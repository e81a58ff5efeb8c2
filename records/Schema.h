#pragma once

#include "result/Result.h"

namespace kavrel::records {

class StoreConnection;

// The version of the tables this program makes and reads; a store records
// its own in the table kavrel_schema.
inline constexpr int SchemaVersion = 4;

// Makes the tables in a new store and brings an older store up to
// SchemaVersion, in one transaction; refuses a store of a newer version,
// naming both versions.
result::Check PrepareSchema(StoreConnection &connection);

// For reading only, making nothing: passes a store whose tables are of
// SchemaVersion; refuses one without them ("it holds no records store"),
// and one of another version, naming both.
result::Check CheckSchema(StoreConnection &connection);

} // namespace kavrel::records
