#pragma once

#include "records/Revocation.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::records {

// A card issuing job as the store keeps it: what every card of the job gets
// (the template's file, the fields file's text) and the rows, one a card.
// The store holds the master key's id, never the key.
struct IssueJob {
    qint64 id = 0;          // given by the store
    QString name;           // unique in the store
    QString templateName;   // the file as the operator named it
    QString templateFormat; // the dump format its bytes are read in ("json", "mct", ...)
    QByteArray templateBytes;
    QString templateSha256; // TemplateSha256 of templateBytes
    QString fieldsText;     // the fields file as it was
    QStringList columns;    // the cards' table's columns in its order; none for rows made by count
    QString masterKeyId;    // empty when no keys are diversified
    QDateTime createdAt;    // UTC
    QString station;
    QString operatorName;
};

// A row is queued for the next card, taken by a card that is being issued,
// issued to its card, or failed on its card part way (the card keeps it and
// gets it again when it is laid again).
enum class RowState { Queued, Issuing, Issued, Failed };

// "queued", "issuing", "issued", "failed".
QString RowStateName(RowState state);
std::optional<RowState> RowStateNamed(const QString &name);

// One row of a job: one card's values.
struct IssueRow {
    int number = 0;                 // from 0, in the job
    QHash<QString, QString> values; // by the job's columns
    // The number the fields' sequence counts from: the row's own number, and
    // for a re-issue that of the row it re-issues, so the card gets the same.
    int sequence = 0;
    RowState state = RowState::Queued;
    // The card's UID, and who took the row when; empty while queued.
    QString uid;
    QString station;
    QString operatorName;
    QDateTime at;                // UTC; when the row was taken, issued or failed
    std::optional<int> reissues; // the row whose revoked card this one replaces
};

// What became of a card laid for a job (RecordStore::takeIssueRow).
struct RowTaking {
    enum class Status {
        Taken,         // write the card with row, then finish the row
        AlreadyIssued, // the card holds this job's row already: row
        Revoked,       // the card is never issued: revocation says when and why
        NoneLeft,      // every row of the job is another card's
    };
    Status status = Status::Taken;
    IssueRow row; // Taken, AlreadyIssued
    // Taken: the card had the row already, from a try that failed part way.
    bool again = false;
    std::optional<Revocation> revocation; // Revoked
};

// A job's rows counted by state; an issued row whose card was revoked since
// counts as revoked, not issued.
struct RowCounts {
    int queued = 0;
    int issuing = 0;
    int issued = 0;
    int failed = 0;
    int revoked = 0;

    int total() const { return queued + issuing + issued + failed + revoked; }
};

// A job (without its template's bytes) and its rows' counts.
struct IssueJobStatus {
    IssueJob job;
    RowCounts counts;
};

// One row of a job's manifest: the row, whether its card is revoked, and for
// a re-issue the card of the row it re-issues.
struct ManifestRow {
    IssueRow row;
    bool revoked = false;
    QString reissuedUid;
};

struct IssueManifest {
    IssueJob job; // without its template's bytes
    QList<ManifestRow> rows;
};

} // namespace kavrel::records
