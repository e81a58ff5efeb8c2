#include "records/RecordExport.h"
#include "records/RecordStore.h"
#include "records/Schema.h"
#include "tests/records/StoreBackends.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

using kavrel::records::BlockCounts;
using kavrel::records::ClaimOutcome;
using kavrel::records::ExportFormat;
using kavrel::records::ExportFormatOf;
using kavrel::records::Median;
using kavrel::records::Record;
using kavrel::records::RecordCsvHeader;
using kavrel::records::RecordFilter;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::SchemaVersion;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::records::SummaryRow;
using kavrel::records::SummaryTally;
using kavrel::records::TemplateSha256;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace {

const QString Uid = QStringLiteral("0D000002");
const QString MasterSha = TemplateSha256("the master template's bytes");
const QDateTime Start(QDate(2026, 12, 16), QTime(10, 42, 5, 120), Qt::UTC);

Record draftAt(const QString &station, const QString &uid = Uid, const QString &sha = MasterSha)
{
    Record draft;
    draft.uid = uid;
    draft.job = RecordJob::Restore;
    draft.templateName = QStringLiteral("master.json");
    draft.templateSha256 = sha;
    draft.station = station;
    draft.operatorName = QStringLiteral("alice");
    draft.readerSerial = QStringLiteral("12345678");
    draft.readerVersion = QStringLiteral("59");
    draft.startedAt = Start;
    draft.toolVersion = QStringLiteral("0.1");
    return draft;
}

Record ended(Record record, RecordOutcome outcome, double seconds = 1.68)
{
    record.outcome = outcome;
    record.endedAt = record.startedAt.addMSecs(qint64(seconds * 1000));
    record.counts = outcome == RecordOutcome::Success ? BlockCounts{215, 0, 0, 0, 0} : BlockCounts{30, 1, 1, 0, 183};
    record.exchanges = 470;
    return record;
}

std::unique_ptr<RecordStore> open(const StoreUrl &url, const StoreOptions &options = {})
{
    Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(url, options);
    if (!store.ok())
        qWarning("%s", qPrintable(store.message()));
    return store.ok() ? std::move(store).value() : nullptr;
}

// A few cards of three stations and every job, oldest first, with the
// fields that CSV must quote.
QList<Record> fewRecords()
{
    QList<Record> records;
    const auto add = [&](const QString &uid, RecordJob job, const QString &station, RecordOutcome outcome, int minute,
                         double seconds) {
        Record record = ended(draftAt(station, uid), outcome, seconds);
        record.job = job;
        record.startedAt = QDateTime(QDate(2026, 12, 16), QTime(10, minute), Qt::UTC);
        record.endedAt = record.startedAt.addMSecs(qint64(seconds * 1000));
        if (job != RecordJob::Restore) {
            record.templateName.clear();
            record.templateSha256.clear();
            record.counts.reset();
        }
        records.append(record);
        return &records.last();
    };
    add("0D000001", RecordJob::Restore, "station-A", RecordOutcome::Success, 0, 2.0);
    add("0D000002", RecordJob::Restore, "station-A", RecordOutcome::Success, 1, 4.0);
    add("0D000001", RecordJob::Restore, "station-B", RecordOutcome::Failed, 2, 1.0)->templateName
        = QStringLiteral("master, \"v2\".json");
    add("0D000003", RecordJob::Dump, "station-B", RecordOutcome::Success, 3, 3.0)->dumpFile
        = QStringLiteral("dumps/hf-mf-0D000003-dump.json");
    add("0D000004", RecordJob::Selftest, "station-A", RecordOutcome::Success, 4, 6.0)->readerSerial
        = QStringLiteral("line one\nline two");
    Record *skip = add("0D000002", RecordJob::Restore, "station-C", RecordOutcome::Skipped, 5, 0.0);
    skip->counts.reset();
    skip->exchanges = 0;
    return records;
}

// RFC 4180: fields in quotes may hold commas, doubled quotes and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"')
                field += text.at(++i);
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

// The records store on SQLite and on a real PostgreSQL server: a card issued
// once across stations, claims that a failure lets go or a crash leaves,
// racing processes, the schema version, and reading the records back.
class RecordStoreTest : public QObject {
    Q_OBJECT

    StoreBackends backends;

private slots:
    void initTestCase() { backends.start(); }

    void aCardIsIssuedOnce_data() { AddKindRows(); }
    void aCardIsIssuedOnce()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);

        const Result<ClaimOutcome> first = store->claim(draftAt("station-A"), false);
        QVERIFY2(first.ok(), qPrintable(first.message()));
        QCOMPARE(first.value().status, ClaimOutcome::Status::Claimed);
        QVERIFY(!first.value().claim.reissue);

        // While station-A writes the card, station-B may not, even with --repeat.
        for (const bool repeat : {false, true}) {
            const Result<ClaimOutcome> meanwhile = store->claim(draftAt("station-B"), repeat);
            QVERIFY2(meanwhile.ok(), qPrintable(meanwhile.message()));
            QCOMPARE(meanwhile.value().status, ClaimOutcome::Status::BeingIssued);
            QCOMPARE(meanwhile.value().holding.station, QString("station-A"));
        }

        const Result<qint64> issued
            = store->finish(first.value().claim, ended(draftAt("station-A"), RecordOutcome::Success));
        QVERIFY2(issued.ok(), qPrintable(issued.message()));

        const Result<ClaimOutcome> later = store->claim(draftAt("station-B"), false);
        QVERIFY2(later.ok(), qPrintable(later.message()));
        QCOMPARE(later.value().status, ClaimOutcome::Status::AlreadyIssued);
        QVERIFY(later.value().issued.has_value());
        QCOMPARE(later.value().issued->id, issued.value());
        QCOMPARE(IssueText(*later.value().issued),
                 QString("card 0D000002 was issued at station-A on 2026-12-16 10:42 UTC"));

        // Another template is another issue of the same card.
        const QString otherSha = TemplateSha256("another template");
        const Result<ClaimOutcome> other = store->claim(draftAt("station-B", Uid, otherSha), false);
        QVERIFY2(other.ok(), qPrintable(other.message()));
        QCOMPARE(other.value().status, ClaimOutcome::Status::Claimed);

        const Result<ClaimOutcome> again = store->claim(draftAt("station-B"), true);
        QVERIFY2(again.ok(), qPrintable(again.message()));
        QCOMPARE(again.value().status, ClaimOutcome::Status::Claimed);
        QVERIFY(again.value().claim.reissue);
        QCOMPARE(again.value().claim.refersTo, std::optional<qint64>(issued.value()));
        const Result<qint64> reissued
            = store->finish(again.value().claim, ended(draftAt("station-B"), RecordOutcome::Success));
        QVERIFY2(reissued.ok(), qPrintable(reissued.message()));

        // The card now stands issued by its re-issue.
        const Result<ClaimOutcome> atA = store->claim(draftAt("station-A"), false);
        QVERIFY2(atA.ok(), qPrintable(atA.message()));
        QCOMPARE(atA.value().status, ClaimOutcome::Status::AlreadyIssued);
        QCOMPARE(atA.value().issued->id, reissued.value());
        QCOMPARE(atA.value().issued->station, QString("station-B"));
        QVERIFY(atA.value().issued->reissue);
        QCOMPARE(atA.value().issued->refersTo, std::optional<qint64>(issued.value()));
    }

    void aFailedRestoreLetsItsClaimGo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<RecordOutcome>("outcome");
        QTest::addColumn<bool>("reissue");
        for (const QString &kind : StoreBackends::kinds()) {
            QTest::addRow("%s: failed", qPrintable(kind)) << kind << RecordOutcome::Failed << false;
            QTest::addRow("%s: incomplete", qPrintable(kind)) << kind << RecordOutcome::Incomplete << false;
            QTest::addRow("%s: failed re-issue", qPrintable(kind)) << kind << RecordOutcome::Failed << true;
        }
    }
    void aFailedRestoreLetsItsClaimGo()
    {
        QFETCH(QString, kind);
        QFETCH(RecordOutcome, outcome);
        QFETCH(bool, reissue);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        if (reissue) {
            const Result<ClaimOutcome> first = store->claim(draftAt("station-A"), false);
            QVERIFY2(first.ok(), qPrintable(first.message()));
            QVERIFY(store->finish(first.value().claim, ended(draftAt("station-A"), RecordOutcome::Success)).ok());
        }

        const Result<ClaimOutcome> claimed = store->claim(draftAt("station-A"), reissue);
        QVERIFY2(claimed.ok(), qPrintable(claimed.message()));
        QCOMPARE(claimed.value().status, ClaimOutcome::Status::Claimed);
        const Result<qint64> recorded = store->finish(claimed.value().claim, ended(draftAt("station-A"), outcome));
        QVERIFY2(recorded.ok(), qPrintable(recorded.message()));

        // Laid again, anywhere, the card is written again: a half-written card
        // does not count as issued.
        const Result<ClaimOutcome> laidAgain = store->claim(draftAt("station-B"), false);
        QVERIFY2(laidAgain.ok(), qPrintable(laidAgain.message()));
        QCOMPARE(laidAgain.value().status, ClaimOutcome::Status::Claimed);
        QVERIFY(laidAgain.value().claim.tookOverFrom.isEmpty());

        const Result<QList<Record>> records = store->list({});
        QVERIFY2(records.ok(), qPrintable(records.message()));
        QCOMPARE(records.value().first().id, recorded.value());
        QCOMPARE(records.value().first().outcome, outcome);
        QCOMPARE(records.value().first().reissue, reissue);
        QCOMPARE(records.value().first().counts->notTried, 183);
    }

    void aClaimLeftByAStationIsTakenOver_data() { AddKindRows(); }
    void aClaimLeftByAStationIsTakenOver()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);

        // station-A claims in its own process and keeps running.
        StationProcess stationA(url, Uid, MasterSha, QStringLiteral("station-A"));
        QCOMPARE(stationA.awaitLine(), QString("ready"));
        stationA.claim();
        QCOMPARE(stationA.awaitLine(), QString("claimed"));
        const Result<ClaimOutcome> held = store->claim(draftAt("station-B"), false);
        QVERIFY2(held.ok(), qPrintable(held.message()));
        QCOMPARE(held.value().status, ClaimOutcome::Status::BeingIssued);

        // Older than the stale age, a running station's claim is taken over too.
        StoreOptions noPatience;
        noPatience.staleClaimAge = std::chrono::seconds(0);
        const auto impatient = open(url, noPatience);
        QVERIFY(impatient);
        const Result<ClaimOutcome> stale = impatient->claim(draftAt("station-B"), false);
        QVERIFY2(stale.ok(), qPrintable(stale.message()));
        QCOMPARE(stale.value().status, ClaimOutcome::Status::Claimed);
        QCOMPARE(stale.value().claim.tookOverFrom, QString("station-A"));

        // A station of this machine that ended without finishing its claim
        // (it crashed) leaves the card to the next station at once.
        const QString otherUid = QStringLiteral("0D000003");
        StationProcess crashing(url, otherUid, MasterSha, QStringLiteral("station-C"));
        QCOMPARE(crashing.awaitLine(), QString("ready"));
        crashing.claim();
        QCOMPARE(crashing.awaitLine(), QString("claimed"));
        crashing.end();
        const Result<ClaimOutcome> left = store->claim(draftAt("station-B", otherUid), false);
        QVERIFY2(left.ok(), qPrintable(left.message()));
        QCOMPARE(left.value().status, ClaimOutcome::Status::Claimed);
        QCOMPARE(left.value().claim.tookOverFrom, QString("station-C"));
    }

    void racingStationsOneWins_data() { AddKindRows(); }
    void racingStationsOneWins()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        QVERIFY(open(url)); // the tables exist before the race
        for (int round = 0; round < 6; ++round) {
            const QString uid = QStringLiteral("0E0000%1").arg(round, 2, 10, QChar('0'));
            StationProcess east(url, uid, MasterSha, QStringLiteral("east"));
            StationProcess west(url, uid, MasterSha, QStringLiteral("west"));
            QCOMPARE(east.awaitLine(), QString("ready"));
            QCOMPARE(west.awaitLine(), QString("ready"));
            east.claim();
            west.claim();
            const QString eastSaid = east.awaitLine();
            const QString westSaid = west.awaitLine();
            const QStringList said{eastSaid, westSaid};
            QVERIFY2(said.count("claimed") == 1, qPrintable(said.join(" | ")));
            QVERIFY2(said.contains(eastSaid == "claimed" ? "busy east" : "busy west"), qPrintable(said.join(" | ")));
        }
    }

    // Stations started at once on a new store: one makes the tables, the
    // others wait for it and use them.
    void stationsOpeningANewStoreAtOnce_data() { AddKindRows(); }
    void stationsOpeningANewStoreAtOnce()
    {
        QFETCH(QString, kind);
        for (int round = 0; round < 4; ++round) {
            NEW_STORE_URL(backends, kind, url);
            std::vector<std::unique_ptr<StationProcess>> stations;
            for (const char *name : {"east", "west", "north"})
                stations.push_back(std::make_unique<StationProcess>(url, "0E000100", MasterSha, name));
            for (const auto &station : stations)
                QCOMPARE(station->awaitLine(), QString("ready"));
        }
    }

    void aNewerSchemaIsRefused_data() { AddKindRows(); }
    void aNewerSchemaIsRefused()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        QVERIFY(open(url));
        QCOMPARE(RunRawSql(url, "UPDATE kavrel_schema SET version = 99"), QString());

        const Result<std::unique_ptr<RecordStore>> refused = RecordStore::Open(url);
        QVERIFY(refused.failedWith(FailureKind::Store));
        QVERIFY2(refused.message().startsWith("records store " + url.display() + ": "), qPrintable(refused.message()));
        QVERIFY2(refused.message().contains("schema version is 99"), qPrintable(refused.message()));
        QVERIFY2(refused.message().contains(QStringLiteral("versions up to %1").arg(SchemaVersion)),
                 qPrintable(refused.message()));
    }

    // A store of version 1 keeps no reason nor reply bytes: a job that
    // records brings it up to version 2, its records kept as they were; the
    // commands that only read refuse it until then.
    void anOlderSchemaIsUpgraded_data() { AddKindRows(); }
    void anOlderSchemaIsUpgraded()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        {
            const auto store = open(url);
            QVERIFY(store);
            QVERIFY(store->insert(ended(draftAt("station-A"), RecordOutcome::Success)).ok());
        }
        for (const char *sql :
             {"DROP TABLE card_revocations", "DROP TABLE issue_rows", "DROP TABLE issue_jobs",
              "ALTER TABLE card_records DROP COLUMN issue_job", "ALTER TABLE card_records DROP COLUMN issue_row",
              "ALTER TABLE card_records DROP COLUMN master_key_id", "ALTER TABLE card_records DROP COLUMN reason",
              "ALTER TABLE card_records DROP COLUMN reply_bytes", "ALTER TABLE card_records DROP COLUMN failed_step",
              "UPDATE kavrel_schema SET version = 1"})
            QCOMPARE(RunRawSql(url, sql), QString());
        const Result<std::unique_ptr<RecordStore>> toRead = RecordStore::OpenExisting(url);
        QVERIFY(toRead.failedWith(FailureKind::Store));
        QVERIFY2(toRead.message().contains(
                     QStringLiteral("its schema version is 1, older than this kavrel-m1's %1").arg(SchemaVersion)),
                 qPrintable(toRead.message()));

        const auto upgraded = open(url);
        QVERIFY(upgraded);
        Record failed = ended(draftAt("station-A"), RecordOutcome::Failed);
        failed.reason = QStringLiteral("block 6: no reply");
        failed.replyBytes = 3900;
        QVERIFY(upgraded->insert(failed).ok());
        const Result<QList<Record>> listed = upgraded->list({});
        QVERIFY2(listed.ok(), qPrintable(listed.message()));
        QCOMPARE(listed.value().size(), 2);
        QCOMPARE(listed.value()[0].reason, failed.reason);
        QCOMPARE(listed.value()[0].replyBytes, 3900);
        QCOMPARE(listed.value()[1].outcome, RecordOutcome::Success);
        QVERIFY(listed.value()[1].reason.isEmpty());
        QCOMPARE(listed.value()[1].replyBytes, 0);
    }

    // The commands that only read leave no store behind where a name was
    // mistyped: no file or folder, no tables in a database without them.
    void readingMakesNothing_data() { AddKindRows(); }
    void readingMakesNothing()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const Result<std::unique_ptr<RecordStore>> missing = RecordStore::OpenExisting(url);
        QVERIFY(missing.failedWith(FailureKind::Store));
        const QString said = kind == "sqlite"
            ? "records store " + url.display() + ": there is no such store (no folder "
            : "records store " + url.display() + ": cannot read it: it holds no records store";
        QVERIFY2(missing.message().startsWith(said), qPrintable(missing.message()));
        if (kind == "sqlite")
            QVERIFY(!QFileInfo::exists(QFileInfo(url.path).absolutePath()));
        else
            QVERIFY(!RunRawSql(url, "SELECT version FROM kavrel_schema").isEmpty());

        const auto store = open(url);
        QVERIFY(store);
        QVERIFY(store->insert(ended(draftAt("station-A"), RecordOutcome::Success)).ok());
        const Result<std::unique_ptr<RecordStore>> existing = RecordStore::OpenExisting(url);
        QVERIFY2(existing.ok(), qPrintable(existing.message()));
        const Result<QList<Record>> listed = existing.value()->list({});
        QVERIFY2(listed.ok(), qPrintable(listed.message()));
        QCOMPARE(listed.value().size(), 1);
    }

    void recordsComeBackWhole_data() { AddKindRows(); }
    void recordsComeBackWhole()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        QList<Record> records = fewRecords();
        QVERIFY(store->insertMany(records.mid(0, 5)).ok());
        const Result<QList<Record>> earlier = store->list({});
        QVERIFY2(earlier.ok(), qPrintable(earlier.message()));
        records.last().refersTo = earlier.value().at(3).id; // the issue of 0D000002
        const Result<qint64> skip = store->insert(records.last());
        QVERIFY2(skip.ok(), qPrintable(skip.message()));

        const Result<QList<Record>> listed = store->list({});
        QVERIFY2(listed.ok(), qPrintable(listed.message()));
        QCOMPARE(listed.value().size(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            Record expected = records.at(records.size() - 1 - i);
            expected.id = listed.value().at(i).id;
            QCOMPARE(RecordJson(listed.value().at(i)), RecordJson(expected));
        }
        QCOMPARE(listed.value().first().id, skip.value());
    }

    void filtersChooseRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<RecordFilter>("filter");
        QTest::addColumn<QList<int>>("chosen"); // indexes into fewRecords(), newest first
        for (const QString &kind : StoreBackends::kinds()) {
            const auto row = [&](const char *name, RecordFilter filter, QList<int> chosen) {
                QTest::addRow("%s: %s", qPrintable(kind), name) << kind << filter << chosen;
            };
            row("all", {}, {5, 4, 3, 2, 1, 0});
            row("uid", {"0D000001", {}, {}, {}, 0, {}}, {2, 0});
            row("job", {{}, RecordJob::Dump, {}, {}, 0, {}}, {3});
            row("station", {{}, {}, "station-A", {}, 0, {}}, {4, 1, 0});
            row("since", {{}, {}, {}, QDateTime(QDate(2026, 12, 16), QTime(10, 2), Qt::UTC), 0, {}}, {5, 4, 3, 2});
            row("uid and station", {"0D000001", {}, "station-B", {}, 0, {}}, {2});
            row("newest two", {{}, {}, {}, {}, 2, {}}, {5, 4});
            row("reader serial", {{}, {}, {}, {}, 0, "line one\nline two"}, {4});
            row("none match", {"0D0000FF", {}, {}, {}, 0, {}}, {});
        }
    }
    void filtersChooseRecords()
    {
        QFETCH(QString, kind);
        QFETCH(RecordFilter, filter);
        QFETCH(QList<int>, chosen);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        const QList<Record> records = fewRecords();
        QVERIFY(store->insertMany(records).ok());
        const Result<QList<Record>> listed = store->list(filter);
        QVERIFY2(listed.ok(), qPrintable(listed.message()));
        QList<int> got;
        for (const Record &record : listed.value())
            got.append(int(record.id) - 1); // a new store counts from 1
        QCOMPARE(got, chosen);
    }

    void exportsParseBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        for (const QString &kind : StoreBackends::kinds()) {
            QTest::addRow("%s: csv", qPrintable(kind)) << kind << "records.csv";
            QTest::addRow("%s: jsonl", qPrintable(kind)) << kind << "records.jsonl";
        }
    }
    void exportsParseBack()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        QVERIFY(store->insertMany(fewRecords()).ok());
        const Result<QList<Record>> listed = store->list({});
        QVERIFY(listed.ok());
        const QString path = backends.path(kind + "-" + file);
        const std::optional<ExportFormat> format = ExportFormatOf(path);
        QVERIFY(format);

        const Result<qint64> exported = ExportRecords(*store, {}, path, *format);
        QVERIFY2(exported.ok(), qPrintable(exported.message()));
        QCOMPARE(exported.value(), qint64(listed.value().size()));
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(in.readAll());
        if (*format == ExportFormat::Csv) {
            const QList<QStringList> rows = parseCsv(text);
            QCOMPARE(rows.size(), listed.value().size() + 1);
            QCOMPARE(rows.first(), RecordCsvHeader());
            for (int i = 0; i < listed.value().size(); ++i)
                QCOMPARE(rows.at(i + 1), RecordCsvRow(listed.value().at(i)));
        } else {
            const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), listed.value().size());
            for (int i = 0; i < lines.size(); ++i)
                QCOMPARE(QJsonDocument::fromJson(lines.at(i).toUtf8()).object(), RecordJson(listed.value().at(i)));
        }
    }

    // Cards, not jobs: a card failed twice is one card; a selftest's unit is
    // its serial number, whatever card it saw; and each kind of job has its
    // own median.
    void summaryCountsAndMedians_data() { AddKindRows(); }
    void summaryCountsAndMedians()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        QList<Record> records = fewRecords();
        Record slow = records.at(2); // station-B fails another card, slowly
        slow.uid = QStringLiteral("0D000009");
        slow.endedAt = slow.startedAt.addSecs(9);
        Record again = records.at(2); // and the first card once more
        again.endedAt = again.startedAt.addSecs(3);
        Record retest = records.at(4); // station-A tests the same unit with another card
        retest.uid = QStringLiteral("0D000005");
        retest.endedAt = retest.startedAt.addSecs(8);
        records << slow << again << retest;
        QVERIFY(store->insertMany(records).ok());

        const Result<QList<SummaryRow>> summary = store->summary({});
        QVERIFY2(summary.ok(), qPrintable(summary.message()));
        QStringList rows;
        for (const SummaryRow &row : summary.value())
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(row.station, JobName(row.job), OutcomeName(row.outcome))
                        .arg(row.cards)
                        .arg(row.jobs)
                        .arg(row.medianSeconds);
        QCOMPARE(rows,
                 QStringList({"station-A restore success 2 2 3", "station-A selftest success 1 2 7",
                              "station-B restore failed 2 3 3", "station-B dump success 1 1 3",
                              "station-C restore skipped 1 1 0"}));

        const Result<QList<SummaryRow>> restoresOfA = store->summary({{}, RecordJob::Restore, "station-A", {}, 0, {}});
        QVERIFY(restoresOfA.ok());
        QCOMPARE(restoresOfA.value().size(), 1);
        QCOMPARE(restoresOfA.value().first().cards, 2);
        QCOMPARE(restoresOfA.value().first().medianSeconds, 3.0);
    }

    // A unit that gave no serial number cannot be told from another.
    void summaryCountsEachUnnamedUnit()
    {
        SummaryTally tally;
        Record unit = fewRecords().at(4);
        unit.readerSerial.clear();
        tally.add(unit);
        tally.add(unit);
        QCOMPARE(tally.rows().size(), 1);
        QCOMPARE(tally.rows().first().cards, 2);
    }

    void median_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("median");
        QTest::newRow("none") << QList<double>{} << 0.0;
        QTest::newRow("one") << QList<double>{1.5} << 1.5;
        QTest::newRow("odd, unsorted") << QList<double>{9, 1, 4} << 4.0;
        QTest::newRow("even: the mean of the middle two") << QList<double>{10, 1, 3, 2} << 2.5;
        QTest::newRow("even, equal middles") << QList<double>{5, 5, 1, 8} << 5.0;
    }
    void median()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, median);
        QCOMPARE(Median(std::vector<double>(values.begin(), values.end())), median);
    }

    // A unit whose test saw no card is recorded all the same, by its serial
    // number; any other job needs its card.
    void aSelftestRecordNeedsNoCard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("job");
        QTest::addColumn<bool>("kept");
        for (const QString &kind : StoreBackends::kinds()) {
            QTest::addRow("%s: selftest", qPrintable(kind)) << kind << int(RecordJob::Selftest) << true;
            QTest::addRow("%s: dump", qPrintable(kind)) << kind << int(RecordJob::Dump) << false;
        }
    }
    void aSelftestRecordNeedsNoCard()
    {
        QFETCH(QString, kind);
        QFETCH(int, job);
        QFETCH(bool, kept);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        Record record = ended(draftAt("station-A", QString()), RecordOutcome::Failed);
        record.job = RecordJob(job);
        record.templateName.clear();
        record.templateSha256.clear();
        record.counts.reset();
        QCOMPARE(store->insert(record).ok(), kept);
        const Result<QList<Record>> records = store->list({});
        QVERIFY(records.ok());
        QCOMPARE(records.value().size(), kept ? 1 : 0);
        if (kept) {
            QVERIFY(records.value().first().uid.isEmpty());
            QCOMPARE(records.value().first().readerSerial, record.readerSerial);
        }
    }

    void incompleteRecordsAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("missing");
        for (const QString &kind : StoreBackends::kinds())
            for (const char *missing : {"uid", "station", "end", "template"})
                QTest::addRow("%s: %s", qPrintable(kind), missing) << kind << missing;
    }
    void incompleteRecordsAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, missing);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        Record record = ended(draftAt("station-A"), RecordOutcome::Success);
        if (missing == "uid")
            record.uid.clear();
        else if (missing == "station")
            record.station.clear();
        else if (missing == "end")
            record.endedAt = QDateTime();
        else
            record.templateSha256.clear();
        QVERIFY(store->insert(record).failedWith(FailureKind::Input));
        QVERIFY(store->insertMany({ended(draftAt("station-A"), RecordOutcome::Success), record})
                    .failedWith(FailureKind::Input));
        const Result<QList<Record>> records = store->list({});
        QVERIFY(records.ok());
        QVERIFY(records.value().isEmpty());
    }
};

QTEST_GUILESS_MAIN(RecordStoreTest)
#include "tst_record_store.moc"
