#pragma once

#include "tests/support/PostgresServer.h"

#include <QString>

#include <cstdio>
#include <optional>

// The PostgreSQL run of a benchmark, on a throw-away server on this machine
// that syncs to disk as a real one does (PostgresServer::Durability::AsAServer):
// the URL of a new database there. None when the run is left out, since
// PostgreSQL is not installed (said on standard output), or when the server
// gave no database (said on standard error, and failed is set).
inline std::optional<QString> BenchDatabase(const PostgresServer &postgres, const char *bench, bool &failed)
{
    if (!postgres.missing().isEmpty()) {
        std::printf("records in PostgreSQL: left out (%s)\n", qPrintable(postgres.missing()));
        return std::nullopt;
    }
    const QString made
        = postgres.error().isEmpty() ? postgres.createDatabase(QStringLiteral("bench")) : postgres.error();
    if (!made.isEmpty()) {
        std::fprintf(stderr, "%s: no PostgreSQL database: %s\n", bench, qPrintable(made));
        failed = true;
        return std::nullopt;
    }
    return postgres.url(QStringLiteral("bench"));
}
