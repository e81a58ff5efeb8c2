#include "records/Schema.h"

#include "records/StoreConnection.h"

#include <QStringList>

#include <vector>

using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

// Version 1: card_records holds one row a card job. card_claims holds one
// row for each (UID, template) being issued or issued: its primary key is the
// unique constraint that lets only one station claim a card for a template,
// and state is 'issuing' while a station writes the card, 'issued' once it
// has. Times of jobs are ISO 8601 text in UTC with milliseconds, which sorts
// as time does; a claim's time is the store's clock in milliseconds. %ID is
// the dialect's id column, %BYTES its column of bytes.
QStringList firstTables()
{
    return {
        "CREATE TABLE kavrel_schema (version INTEGER NOT NULL)",
        "CREATE TABLE card_records ("
        " %ID,"
        " uid TEXT NOT NULL,"
        " job TEXT NOT NULL,"
        " template_name TEXT,"
        " template_sha256 TEXT,"
        " station TEXT NOT NULL,"
        " operator TEXT NOT NULL,"
        " reader_serial TEXT,"
        " reader_version TEXT,"
        " started_at TEXT NOT NULL,"
        " ended_at TEXT NOT NULL,"
        " outcome TEXT NOT NULL,"
        " written INTEGER,"
        " may_be_written INTEGER,"
        " failed INTEGER,"
        " skipped INTEGER,"
        " not_tried INTEGER,"
        " exchanges INTEGER NOT NULL,"
        " dump_file TEXT,"
        " tool_version TEXT,"
        " refers_to BIGINT REFERENCES card_records (id),"
        " reissue INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX card_records_by_uid ON card_records (uid, started_at)",
        "CREATE INDEX card_records_by_time ON card_records (started_at)",
        "CREATE TABLE card_claims ("
        " uid TEXT NOT NULL,"
        " template_sha256 TEXT NOT NULL,"
        " template_name TEXT,"
        " state TEXT NOT NULL,"
        " station TEXT NOT NULL,"
        " operator TEXT NOT NULL,"
        " holder TEXT NOT NULL,"
        " claimed_ms BIGINT NOT NULL,"
        " token TEXT NOT NULL,"
        " record_id BIGINT REFERENCES card_records (id),"
        " refers_to BIGINT REFERENCES card_records (id),"
        " PRIMARY KEY (uid, template_sha256))",
    };
}

// Version 2: a record says why its job failed, stopped or was skipped, and
// the bytes the reader replied with, as the batch log does, and a
// selftest's the step that failed. Records made before keep NULL there.
QStringList recordReasons()
{
    return {
        "ALTER TABLE card_records ADD COLUMN reply_bytes BIGINT",
        "ALTER TABLE card_records ADD COLUMN reason TEXT",
        "ALTER TABLE card_records ADD COLUMN failed_step TEXT",
    };
}

// The statements that bring a store from version i to version i + 1, at
// index i.
std::vector<QStringList> upgradeSteps()
{
    return {firstTables(), recordReasons()};
}

// The tables of card issuing, the step after the ones above: issue_jobs holds
// one row a card issuing job and issue_rows one row a card of a job, whose
// (job, uid) is unique, so a card gets one row of a job, and (job, reissues)
// too, so a row is re-issued once; a job keeps its master key's id, never the
// key. card_revocations holds the cards never to be issued again.
QStringList issuingTables()
{
    return {
        "CREATE TABLE issue_jobs ("
        " %ID,"
        " name TEXT NOT NULL UNIQUE,"
        " template_name TEXT NOT NULL,"
        " template_format TEXT NOT NULL,"
        " template_bytes %BYTES NOT NULL,"
        " template_sha256 TEXT NOT NULL,"
        " fields TEXT NOT NULL,"
        " row_columns TEXT NOT NULL,"
        " master_key_id TEXT,"
        " created_at TEXT NOT NULL,"
        " station TEXT NOT NULL,"
        " operator TEXT NOT NULL)",
        "CREATE TABLE issue_rows ("
        " job_id BIGINT NOT NULL REFERENCES issue_jobs (id),"
        " number INTEGER NOT NULL,"
        " row_values TEXT NOT NULL,"
        " sequence_number INTEGER NOT NULL,"
        " state TEXT NOT NULL,"
        " uid TEXT,"
        " station TEXT,"
        " operator TEXT,"
        " changed_at TEXT,"
        " reissues INTEGER,"
        " PRIMARY KEY (job_id, number),"
        " UNIQUE (job_id, uid),"
        " UNIQUE (job_id, reissues))",
        "CREATE INDEX issue_rows_by_state ON issue_rows (job_id, state, number)",
        "CREATE TABLE card_revocations ("
        " uid TEXT PRIMARY KEY,"
        " revoked_at TEXT NOT NULL,"
        " reason TEXT NOT NULL,"
        " station TEXT NOT NULL,"
        " operator TEXT NOT NULL)",
    };
}

// After card issuing's tables: a record of a card issued names the job, the
// row the card took and the master key's id (never the key). Records made
// before keep NULL there.
QStringList issuedRecords()
{
    return {
        "ALTER TABLE card_records ADD COLUMN issue_job TEXT",
        "ALTER TABLE card_records ADD COLUMN issue_row INTEGER",
        "ALTER TABLE card_records ADD COLUMN master_key_id TEXT",
    };
}

// Every step, card issuing's after the earlier ones.
std::vector<QStringList> everyStep()
{
    std::vector<QStringList> steps = upgradeSteps();
    steps.push_back(issuingTables());
    steps.push_back(issuedRecords());
    return steps;
}

// 0 for a store without tables.
Result<int> versionOf(StoreConnection &connection)
{
    const QString doing = QStringLiteral("cannot read its schema version");
    auto tables = connection.run(connection.tableCountSql(), {QStringLiteral("kavrel_schema")}, doing);
    if (!tables.ok())
        return tables.failure();
    QSqlQuery count = std::move(tables).value();
    if (!count.next() || count.value(0).toInt() == 0)
        return 0;
    auto version = connection.run(QStringLiteral("SELECT max(version) FROM kavrel_schema"), {}, doing);
    if (!version.ok())
        return version.failure();
    QSqlQuery row = std::move(version).value();
    return row.next() ? row.value(0).toInt() : 0;
}

Check refuseNewer(const StoreConnection &connection, int version)
{
    if (version <= SchemaVersion)
        return {};
    return connection.failure(
        QStringLiteral("cannot use it"),
        QStringLiteral("its schema version is %1, made by a newer kavrel-m1; this one knows versions up to %2; "
                       "use the newer kavrel-m1 or another store")
            .arg(version)
            .arg(SchemaVersion));
}

} // namespace

Check CheckSchema(StoreConnection &connection)
{
    const Result<int> found = versionOf(connection);
    if (!found.ok())
        return found.failure();
    if (found.value() == 0)
        return connection.failure(QStringLiteral("cannot read it"),
                                  QStringLiteral("it holds no records store (no tables of kavrel-m1); name the store "
                                                 "the stations record to with --records"));
    if (const Check newer = refuseNewer(connection, found.value()); !newer.ok())
        return newer;
    if (found.value() < SchemaVersion)
        return connection.failure(QStringLiteral("cannot read it"),
                                  QStringLiteral("its schema version is %1, older than this kavrel-m1's %2; a job "
                                                 "that records (dump, restore, selftest) brings it up to date")
                                      .arg(found.value())
                                      .arg(SchemaVersion));
    return {};
}

Check PrepareSchema(StoreConnection &connection)
{
    const Result<int> found = versionOf(connection);
    if (!found.ok())
        return found.failure();
    if (found.value() == SchemaVersion)
        return {};
    if (const Check newer = refuseNewer(connection, found.value()); !newer.ok())
        return newer;

    const QString doing = QStringLiteral("cannot make or upgrade its tables");
    WriteTransaction transaction(connection);
    if (const Check begun = transaction.begin(doing); !begun.ok())
        return begun;
    if (const QString lock = connection.schemaLockSql(); !lock.isEmpty())
        if (const auto locked = connection.run(lock, {}, doing); !locked.ok())
            return locked.failure();
    // Another station may have made or upgraded them while this one waited.
    const Result<int> version = versionOf(connection);
    if (!version.ok())
        return version.failure();
    if (const Check newer = refuseNewer(connection, version.value()); !newer.ok())
        return newer;
    const std::vector<QStringList> steps = everyStep();
    for (int step = version.value(); step < SchemaVersion; ++step)
        for (QString statement : steps.at(std::size_t(step)))
            if (const auto done
                = connection.run(statement.replace(QStringLiteral("%ID"), connection.idColumnSql())
                                     .replace(QStringLiteral("%BYTES"), connection.isSqlite() ? "BLOB" : "BYTEA"),
                                 {}, doing);
                !done.ok())
                return done.failure();
    for (const QString &statement :
         {QStringLiteral("DELETE FROM kavrel_schema"),
          QStringLiteral("INSERT INTO kavrel_schema (version) VALUES (%1)").arg(SchemaVersion)})
        if (const auto done = connection.run(statement, {}, doing); !done.ok())
            return done.failure();
    return transaction.commit(doing);
}

} // namespace kavrel::records
