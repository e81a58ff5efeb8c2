#pragma once

#include "card/CardImage.h"
#include "card/FixedBytes.h"
#include "issuing/IssueFields.h"
#include "issuing/MasterKeyFile.h"
#include "reader/CardRestore.h"
#include "records/IssueJob.h"
#include "result/Result.h"
#include "station/StationRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavrel::station {

// A card issuing job made ready for a batch, before anything is sent: the
// job from the store with its template and fields, and the master key read
// once from its file.

struct IssueJobFiles {
    records::IssueJob job;
    card::CardImage templateImage;
    issuing::IssueFields fields;
};

// The job as the store keeps it, its template and fields parsed. Refused
// when the store has no such job, or they no longer parse, naming the job.
result::Result<IssueJobFiles> ReadIssueJob(StationRecords &records, const QString &name);

// The master key file as the job's fields name it (a relative name is taken
// from the current folder); none when the job diversifies no keys.
std::optional<QString> JobMasterKeyFile(const IssueJobFiles &job);

// The master key in the file: refused when others than its owner may read
// or change the file, or when it is not the key the job was made with (told
// by its id).
result::Result<issuing::LoadedMasterKey> LoadJobMasterKey(const IssueJobFiles &job, const QString &path);

struct IssueSwitches {
    // A card that holds data of another use is issued over it, not refused.
    bool overwrite = false;
    // As a restore's: trailers that fix something for good, and key B in a
    // template that cannot mark unknown bytes.
    bool allowPermanent = false;
    bool trustKeyB = false;
    // Keys that may open a card laid, besides the transport key and the
    // template's and the card's own.
    QList<card::Key> keys;
};

struct PreparedIssue {
    QString job;
    QString templateName;
    QString templateSha256;
    card::CardImage templateImage;
    issuing::IssueFields fields;
    // Given when the fields diversify keys; the only copy of the key in the
    // job, which no record, report or message holds.
    std::optional<issuing::LoadedMasterKey> master;
    // Tried on every sector of a card: the transport key, the keys given,
    // the template's keys A.
    QList<card::Key> keys;
    reader::RestoreOptions restore; // trailers always: the card's keys go there
    bool overwrite = false;
};

PreparedIssue PrepareIssue(const IssueJobFiles &job, const std::optional<issuing::LoadedMasterKey> &master,
                           const IssueSwitches &switches);

} // namespace kavrel::station
