#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::records {

enum class RecordJob { Restore, Dump, Selftest, Issue };
enum class RecordOutcome { Success, Failed, Incomplete, Skipped };

// "restore", "dump", "selftest", "issue"; "success", "failed", "incomplete", "skipped".
QString JobName(RecordJob job);
std::optional<RecordJob> JobNamed(const QString &name);
QString OutcomeName(RecordOutcome outcome);
std::optional<RecordOutcome> OutcomeNamed(const QString &name);

// What became of a restore's write steps.
struct BlockCounts {
    int written = 0;
    int mayBeWritten = 0; // the request went out and no reply came
    int failed = 0;
    int skipped = 0;
    int notTried = 0; // left after a stop
};

// One card job at one station, as the store keeps it.
struct Record {
    qint64 id = 0; // given by the store
    QString uid;   // upper-case hexadecimal, as the reader gives it
    RecordJob job = RecordJob::Restore;
    QString templateName;   // restore, issue: the template file as the operator named it
    QString templateSha256; // restore, issue: TemplateSha256 of the template file's bytes
    QString station;
    QString operatorName;
    QString readerSerial;
    QString readerVersion;
    QDateTime startedAt; // UTC
    QDateTime endedAt;   // UTC
    RecordOutcome outcome = RecordOutcome::Failed;
    std::optional<BlockCounts> counts; // restore
    int exchanges = 0;
    qint64 replyBytes = 0; // bytes of the reader's reply frames, for the time they take on the wire
    QString dumpFile;      // dump: the file written
    QString toolVersion;
    // A skip: the record of the issue it skipped for; a re-issue: the record
    // of the issue before it.
    std::optional<qint64> refersTo;
    bool reissue = false;
    // Why the job failed, stopped or was skipped; empty when it did what it should.
    QString reason;
    QString failedStep; // selftest: the step that failed; empty otherwise
    // issue: the card issuing job, the row the card took (none when it took
    // none) and the id of the master key its keys come from (never the key).
    QString issueJob;
    std::optional<int> issueRow;
    QString masterKeyId;

    // From start to end; 0 when either time is missing.
    double seconds() const;
};

// Lower-case hexadecimal SHA-256 of a template file's bytes: the store tells
// templates apart by it, not by their names.
QString TemplateSha256(const QByteArray &templateBytes);

// "card 0D000002 was issued at station-A on 2026-12-16 10:42 UTC"
QString IssueText(const Record &issue);

// The record's fields by name, absent ones as null: id, uid, job, template,
// templateSha256, station, operator, readerSerial, readerVersion, startedAt,
// endedAt (ISO 8601, UTC, milliseconds), seconds, outcome, written,
// mayBeWritten, failed, skipped, notTried, exchanges, dumpFile, toolVersion,
// refersTo, reissue, replyBytes, reason, failedStep, issueJob, issueRow, masterKeyId.
QJsonObject RecordJson(const Record &record);
// The same fields as CSV columns, absent ones empty.
QStringList RecordCsvHeader();
QStringList RecordCsvRow(const Record &record);

// "2026-12-16T10:42:05.123Z": the form times are stored, listed and compared in.
QString TimeText(const QDateTime &time);
QDateTime TimeFromText(const QString &text);

} // namespace kavrel::records
