#include "records/IssueManifest.h"
#include "records/RecordStore.h"
#include "records/Schema.h"
#include "tests/records/StoreBackends.h"
#include "tests/support/FileLines.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <latch>
#include <thread>

using kavrel::records::ClaimOutcome;
using kavrel::records::ExportFormat;
using kavrel::records::IssueJob;
using kavrel::records::IssueJobStatus;
using kavrel::records::IssueManifest;
using kavrel::records::IssueRow;
using kavrel::records::ManifestOutcome;
using kavrel::records::Record;
using kavrel::records::RecordFilter;
using kavrel::records::RecordStore;
using kavrel::records::Revocation;
using kavrel::records::RowCounts;
using kavrel::records::RowState;
using kavrel::records::RowTaking;
using kavrel::records::StoreUrl;
using kavrel::records::TemplateSha256;
using kavrel::records::WriteHotList;
using kavrel::records::WriteManifest;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace {

const QByteArray TemplateBytes("{\"Card\": \"the template's bytes\"}");
const QDateTime Made(QDate(2026, 12, 16), QTime(10, 42), Qt::UTC);

IssueJob jobNamed(const QString &name)
{
    IssueJob job;
    job.name = name;
    job.templateName = QStringLiteral("master.json");
    job.templateFormat = QStringLiteral("json");
    job.templateBytes = TemplateBytes;
    job.templateSha256 = TemplateSha256(TemplateBytes);
    job.fieldsText = QStringLiteral("{\"fields\": []}");
    job.columns = QStringList{"employee", "balance"};
    job.masterKeyId = QStringLiteral("3f2a9c01");
    job.createdAt = Made;
    job.station = QStringLiteral("station-A");
    job.operatorName = QStringLiteral("alice");
    return job;
}

// The employees of a job, one row each, with what CSV and JSON must quote.
QList<QHash<QString, QString>> employees(int count)
{
    QList<QHash<QString, QString>> rows;
    for (int i = 0; i < count; ++i)
        rows.append({{"employee", QStringLiteral("Smith, \"Ann\" %1").arg(i)}, {"balance", QString::number(100 * i)}});
    return rows;
}

std::unique_ptr<RecordStore> open(const StoreUrl &url)
{
    Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(url);
    if (!store.ok())
        qWarning("%s", qPrintable(store.message()));
    return store.ok() ? std::move(store).value() : nullptr;
}

// A card laid at a station: the row it takes, or why it takes none.
struct Laid {
    RowTaking::Status status = RowTaking::Status::NoneLeft;
    int row = -1;
    bool again = false;
    QString failure;
};

Laid lay(RecordStore &store, const QString &job, const QString &uid, const QString &station = "station-A")
{
    const Result<RowTaking> taking = store.takeIssueRow(job, uid, station, QStringLiteral("operator-") + station);
    if (!taking.ok())
        return Laid{RowTaking::Status::NoneLeft, -1, false, taking.message()};
    return Laid{taking.value().status, taking.value().row.number, taking.value().again, {}};
}

Revocation revocationOf(const QString &uid, const QString &reason)
{
    return Revocation{uid, Made.addDays(1), reason, QStringLiteral("station-B"), QStringLiteral("bob")};
}

} // namespace

// Card issuing jobs in the records store on SQLite and on a real PostgreSQL
// server: a job made whole, its rows taken by one card each across racing
// stations, a card that failed part way getting its row again, a row
// released or re-issued, revoked cards refused, the manifest and hot list.
class IssueStoreTest : public QObject {
    Q_OBJECT

    StoreBackends backends;

private slots:
    void initTestCase() { backends.start(); }

    void aJobIsMadeWholeOrNotAtAll_data() { AddKindRows(); }
    void aJobIsMadeWholeOrNotAtAll()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);

        const Result<qint64> made = store->createIssueJob(jobNamed("badges"), employees(3));
        QVERIFY2(made.ok(), qPrintable(made.message()));
        const Result<IssueJob> job = store->issueJob("badges");
        QVERIFY2(job.ok(), qPrintable(job.message()));
        QCOMPARE(job.value().templateBytes, TemplateBytes);
        QCOMPARE(job.value().columns, QStringList({"employee", "balance"}));
        QCOMPARE(job.value().masterKeyId, QString("3f2a9c01"));
        QCOMPARE(job.value().createdAt, Made);
        const Result<IssueJobStatus> status = store->issueJobStatus("badges");
        QVERIFY2(status.ok(), qPrintable(status.message()));
        QCOMPARE(status.value().counts.queued, 3);
        QCOMPARE(status.value().counts.total(), 3);

        const Result<qint64> again = store->createIssueJob(jobNamed("badges"), employees(5));
        QVERIFY(again.failedWith(FailureKind::Input));
        QVERIFY2(again.message().contains("there is a job badges already (made on 2026-12-16 10:42 UTC at station-A "
                                          "by alice); give this one another name"),
                 qPrintable(again.message()));
        QVERIFY(store->createIssueJob(jobNamed("empty"), {}).failedWith(FailureKind::Input));
        // Who made a job is another station's text: a refusal shows it escaped.
        IssueJob hostile = jobNamed("hostile");
        hostile.station = QStringLiteral("station\x1b[2J");
        QVERIFY(store->createIssueJob(hostile, employees(1)).ok());
        const QString refused = store->createIssueJob(jobNamed("hostile"), employees(1)).message();
        QVERIFY2(refused.contains("at station\\x1B[2J by alice") && !refused.contains(QChar(0x1b)),
                 qPrintable(refused));
        const Result<QList<IssueJobStatus>> jobs = store->issueJobs();
        QVERIFY2(jobs.ok(), qPrintable(jobs.message()));
        QCOMPARE(jobs.value().size(), 2);
        QCOMPARE(jobs.value().first().counts.total(), 3);

        const Result<IssueJob> unknown = store->issueJob("badgez");
        QVERIFY(unknown.failedWith(FailureKind::Input));
        QVERIFY2(unknown.message().endsWith("there is no issue job badgez; issue list names the jobs"),
                 qPrintable(unknown.message()));
    }

    // A card gets one row of a job and keeps it until it is issued: laid
    // again after a failure it gets the same row, released it gives it to
    // the next card.
    void eachCardTakesOneRow_data() { AddKindRows(); }
    void eachCardTakesOneRow()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        QVERIFY(store->createIssueJob(jobNamed("badges"), employees(3)).ok());

        for (const auto &[uid, row] : {std::pair{"0D000001", 0}, {"0D000002", 1}, {"0D000003", 2}}) {
            const Laid laid = lay(*store, "badges", uid);
            QVERIFY2(laid.failure.isEmpty(), qPrintable(laid.failure));
            QCOMPARE(laid.status, RowTaking::Status::Taken);
            QCOMPARE(laid.row, row);
            QVERIFY(!laid.again);
        }
        QCOMPARE(lay(*store, "badges", "0D000004").status, RowTaking::Status::NoneLeft);

        const Result<RowTaking> first = store->takeIssueRow("badges", "0D000001", "station-B", "bob");
        QVERIFY2(first.ok(), qPrintable(first.message()));
        QCOMPARE(first.value().row.number, 0);
        QVERIFY(first.value().again);
        QCOMPARE(first.value().row.station, QString("station-B"));
        QCOMPARE(first.value().row.values.value("employee"), QString("Smith, \"Ann\" 0"));
        QVERIFY(store->finishIssueRow("badges", first.value().row, true).ok());
        const Laid issued = lay(*store, "badges", "0D000001");
        QCOMPARE(issued.status, RowTaking::Status::AlreadyIssued);
        QCOMPARE(issued.row, 0);

        // A card that failed part way gets its row again.
        const Result<RowTaking> second = store->takeIssueRow("badges", "0D000002", "station-A", "alice");
        QVERIFY(store->finishIssueRow("badges", second.value().row, false).ok());
        const Laid failed = lay(*store, "badges", "0D000002");
        QCOMPARE(failed.row, 1);
        QVERIFY(failed.again);

        // A card gone for good gives its row to the next card; an issued row
        // is not released.
        const Result<IssueRow> released = store->releaseIssueRow("badges", "0D000003");
        QVERIFY2(released.ok(), qPrintable(released.message()));
        QCOMPARE(released.value().number, 2);
        const Result<RowCounts> counted = countsOf(*store, "badges");
        QCOMPARE(counted.value().queued, 1);
        QCOMPARE(counted.value().issuing, 1);
        QCOMPARE(counted.value().issued, 1);
        const Result<RowTaking> lateTry = store->takeIssueRow("badges", "0D000003", "station-A", "alice");
        QCOMPARE(lateTry.value().row.number, 2); // the card itself took the row back, being next
        QVERIFY(!lateTry.value().again);
        QVERIFY(store->releaseIssueRow("badges", "0D000003").ok());
        QCOMPARE(lay(*store, "badges", "0D000005").row, 2);
        QVERIFY(store->finishIssueRow("badges", lateTry.value().row, true).failedWith(FailureKind::Input));

        const Result<IssueRow> notReleased = store->releaseIssueRow("badges", "0D000001");
        QVERIFY(notReleased.failedWith(FailureKind::Input));
        QVERIFY2(notReleased.message().contains("row 0 of job badges was issued to card 0D000001, so it is not "
                                                "released"),
                 qPrintable(notReleased.message()));
        const Result<IssueRow> noRow = store->releaseIssueRow("badges", "0D000009");
        QVERIFY2(noRow.message().startsWith("card 0D000009 holds no row of job badges"), qPrintable(noRow.message()));
    }

    // Four cards laid at two stations at once take four rows of one job,
    // none twice; the same card laid at both gets one row.
    void stationsRacingTakeDistinctRows_data() { AddKindRows(); }
    void stationsRacingTakeDistinctRows()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto east = open(url);
        const auto west = open(url);
        QVERIFY(east && west);
        for (int round = 0; round < 8; ++round) {
            const QString job = QStringLiteral("race-%1").arg(round);
            QVERIFY(east->createIssueJob(jobNamed(job), employees(4)).ok());
            const auto uid = [round](int card) {
                return QStringLiteral("0E%1%2").arg(round, 2, 10, QChar('0')).arg(card, 4, 10, QChar('0'));
            };
            QList<Laid> eastLaid(2);
            QList<Laid> westLaid(2);
            std::latch start(2);
            std::thread eastStation([&] {
                start.arrive_and_wait();
                for (int card = 0; card < 2; ++card)
                    eastLaid[card] = lay(*east, job, uid(card), "east");
            });
            std::thread westStation([&] {
                start.arrive_and_wait();
                for (int card = 2; card < 4; ++card)
                    westLaid[card - 2] = lay(*west, job, uid(card), "west");
            });
            eastStation.join();
            westStation.join();
            QSet<int> rows;
            for (const Laid &laid : eastLaid + westLaid) {
                QVERIFY2(laid.failure.isEmpty(), qPrintable(laid.failure));
                QCOMPARE(laid.status, RowTaking::Status::Taken);
                rows.insert(laid.row);
            }
            QCOMPARE(rows, QSet<int>({0, 1, 2, 3}));
            QCOMPARE(lay(*west, job, uid(4)).status, RowTaking::Status::NoneLeft);

            const QString both = QStringLiteral("sameCard-%1").arg(round);
            QVERIFY(east->createIssueJob(jobNamed(both), employees(4)).ok());
            Laid atEast;
            Laid atWest;
            std::latch together(2);
            std::thread eastAgain([&] {
                together.arrive_and_wait();
                atEast = lay(*east, both, uid(9), "east");
            });
            std::thread westAgain([&] {
                together.arrive_and_wait();
                atWest = lay(*west, both, uid(9), "west");
            });
            eastAgain.join();
            westAgain.join();
            QVERIFY2(atEast.failure.isEmpty() && atWest.failure.isEmpty(), qPrintable(atEast.failure + atWest.failure));
            QCOMPARE(atEast.row, atWest.row);
            QCOMPARE(countsOf(*east, both).value().issuing, 1);
        }
    }

    // A revoked card takes no row and is claimed by no batch restore; the
    // hot list names it with its time and reason.
    void aRevokedCardIsNeverIssued_data() { AddKindRows(); }
    void aRevokedCardIsNeverIssued()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        QVERIFY(store->createIssueJob(jobNamed("badges"), employees(2)).ok());
        const Result<Revocation> revoked = store->revoke(revocationOf("0D000007", "lost, on the bus"));
        QVERIFY2(revoked.ok(), qPrintable(revoked.message()));

        const Result<RowTaking> taking = store->takeIssueRow("badges", "0D000007", "station-A", "alice");
        QVERIFY2(taking.ok(), qPrintable(taking.message()));
        QCOMPARE(taking.value().status, RowTaking::Status::Revoked);
        QCOMPARE(RevocationText(*taking.value().revocation),
                 QString("card 0D000007 was revoked on 2026-12-17 10:42 UTC at station-B by bob: lost, on the bus"));
        QCOMPARE(countsOf(*store, "badges").value().queued, 2);

        Record draft;
        draft.uid = QStringLiteral("0D000007");
        draft.templateSha256 = TemplateSha256(TemplateBytes);
        draft.station = QStringLiteral("station-A");
        const Result<ClaimOutcome> claimed = store->claim(draft, true);
        QVERIFY2(claimed.ok(), qPrintable(claimed.message()));
        QCOMPARE(claimed.value().status, ClaimOutcome::Status::Revoked);
        QCOMPARE(claimed.value().revocation->reason, QString("lost, on the bus"));

        const Result<Revocation> twice = store->revoke(revocationOf("0D000007", "stolen"));
        QVERIFY(twice.failedWith(FailureKind::Input));
        QVERIFY2(twice.message().endsWith("by bob: lost, on the bus; nothing changed"), qPrintable(twice.message()));

        QVERIFY(store->revoke(revocationOf("0D000008", "returned\x1b]0;x\x07")).ok());
        const QString escaped = store->revoke(revocationOf("0D000008", "lost")).message();
        QVERIFY2(escaped.contains("returned\\x1B]0;x\\x07; nothing changed"), qPrintable(escaped));
        const Result<QList<Revocation>> hot = store->revocations();
        QVERIFY2(hot.ok(), qPrintable(hot.message()));
        QCOMPARE(hot.value().size(), 2);
        const QString path = backends.path(kind + "-hotlist.csv");
        const Result<qint64> written = WriteHotList(hot.value(), path, ExportFormat::Csv);
        QVERIFY2(written.ok(), qPrintable(written.message()));
        QCOMPARE(FileLines(path),
                 QList<QByteArray>({"uid,revokedAt,reason,station,operator",
                                    "0D000007,2026-12-17T10:42:00.000Z,\"lost, on the bus\",station-B,bob",
                                    "0D000008,2026-12-17T10:42:00.000Z,returned\x1b]0;x\x07,station-B,bob"}));
    }

    // The row of a card revoked since is queued again, keeping its sequence;
    // the manifest names both cards, the first one revoked.
    void aRevokedCardsRowIsIssuedAgain_data() { AddKindRows(); }
    void aRevokedCardsRowIsIssuedAgain()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        const auto store = open(url);
        QVERIFY(store);
        QVERIFY(store->createIssueJob(jobNamed("badges"), employees(2)).ok());
        const Result<RowTaking> first = store->takeIssueRow("badges", "0D000001", "station-A", "alice");
        QVERIFY(store->finishIssueRow("badges", first.value().row, true).ok());

        const Result<IssueRow> notRevoked = store->reissueIssueRow("badges", 0);
        QVERIFY(notRevoked.failedWith(FailureKind::Input));
        QVERIFY2(notRevoked.message().contains("is issued to card 0D000001, which is not revoked; revoke the card "
                                               "first (records revoke 0D000001 --reason TEXT)"),
                 qPrintable(notRevoked.message()));
        QVERIFY2(store->reissueIssueRow("badges", 1).message().contains("row 1 of job badges is queued, not issued"),
                 qPrintable(store->reissueIssueRow("badges", 1).message()));
        QVERIFY(store->reissueIssueRow("badges", 7).message().contains("job badges has no row 7"));

        QVERIFY(store->revoke(revocationOf("0D000001", "lost")).ok());
        QCOMPARE(countsOf(*store, "badges").value().revoked, 1);
        const Result<IssueRow> reissue = store->reissueIssueRow("badges", 0);
        QVERIFY2(reissue.ok(), qPrintable(reissue.message()));
        QCOMPARE(reissue.value().number, 2);
        QCOMPARE(reissue.value().sequence, 0);
        QCOMPARE(reissue.value().reissues, std::optional<int>(0));
        QVERIFY2(store->reissueIssueRow("badges", 0).message().contains("was re-issued already, as row 2"),
                 qPrintable(store->reissueIssueRow("badges", 0).message()));

        QCOMPARE(lay(*store, "badges", "0D000002").row, 1);
        const Result<RowTaking> replacement = store->takeIssueRow("badges", "0D000003", "station-B", "bob");
        QCOMPARE(replacement.value().row.number, 2);
        QCOMPARE(replacement.value().row.values.value("employee"), QString("Smith, \"Ann\" 0"));
        QVERIFY(store->finishIssueRow("badges", replacement.value().row, true).ok());

        const Result<IssueManifest> manifest = store->issueManifest("badges");
        QVERIFY2(manifest.ok(), qPrintable(manifest.message()));
        QCOMPARE(manifest.value().rows.size(), 3);
        QStringList outcomes;
        for (const auto &row : manifest.value().rows)
            outcomes << ManifestOutcome(row);
        QCOMPARE(outcomes, QStringList({"revoked", "issuing", "issued"}));

        const QString csv = backends.path(kind + "-manifest.csv");
        QVERIFY(WriteManifest(manifest.value(), 1000, csv, ExportFormat::Csv).ok());
        const QList<QByteArray> lines = FileLines(csv);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(
            lines.at(0),
            QByteArray("row,employee,balance,sequence,uid,station,operator,time,outcome,keyId,reissues,revokedUid"));
        QVERIFY2(lines.at(1).startsWith("0,\"Smith, \"\"Ann\"\" 0\",0,1000,0D000001,station-A,alice,"),
                 lines.at(1).constData());
        QVERIFY2(lines.at(1).endsWith(",revoked,3f2a9c01,,"), lines.at(1).constData());
        QVERIFY2(lines.at(3).startsWith("2,\"Smith, \"\"Ann\"\" 0\",0,1000,0D000003,station-B,bob,"),
                 lines.at(3).constData());
        QVERIFY2(lines.at(3).endsWith(",issued,3f2a9c01,0,0D000001"), lines.at(3).constData());

        const QString jsonl = backends.path(kind + "-manifest.jsonl");
        QVERIFY(WriteManifest(manifest.value(), 1000, jsonl, ExportFormat::JsonLines).ok());
        const QJsonObject reissued = QJsonDocument::fromJson(FileLines(jsonl).at(2)).object();
        QCOMPARE(reissued.value("columns").toObject().value("balance").toString(), QString("0"));
        QCOMPARE(reissued.value("sequence").toInt(), 1000);
        QCOMPARE(reissued.value("reissues").toInt(), 0);
        QCOMPARE(reissued.value("revokedUid").toString(), QString("0D000001"));
        QVERIFY(QJsonDocument::fromJson(FileLines(jsonl).at(1)).object().value("reissues").isNull());
    }

    // A store of the version before card issuing keeps its records and gets
    // the issuing tables, and the columns of a card's issue in its records.
    void anOlderStoreGetsTheIssuingTables_data() { AddKindRows(); }
    void anOlderStoreGetsTheIssuingTables()
    {
        QFETCH(QString, kind);
        NEW_STORE_URL(backends, kind, url);
        Record dumped;
        dumped.uid = QStringLiteral("0D000001");
        dumped.job = kavrel::records::RecordJob::Dump;
        dumped.station = QStringLiteral("station-A");
        dumped.operatorName = QStringLiteral("alice");
        dumped.startedAt = Made;
        dumped.endedAt = Made.addSecs(1);
        {
            const auto store = open(url);
            QVERIFY(store);
            QVERIFY(store->insert(dumped).ok());
        }
        QCOMPARE(
            RawConnection(url, "older")
                .run({"DROP TABLE card_revocations", "DROP TABLE issue_rows", "DROP TABLE issue_jobs",
                      "ALTER TABLE card_records DROP COLUMN issue_job",
                      "ALTER TABLE card_records DROP COLUMN issue_row",
                      "ALTER TABLE card_records DROP COLUMN master_key_id", "UPDATE kavrel_schema SET version = 2"}),
            QString());
        const auto store = open(url);
        QVERIFY(store);
        QCOMPARE(store->list({}).value().size(), 1);
        QVERIFY(store->createIssueJob(jobNamed("badges"), employees(1)).ok());
        Record issued = dumped;
        issued.uid = QStringLiteral("0D000002");
        issued.job = kavrel::records::RecordJob::Issue;
        issued.issueJob = QStringLiteral("badges");
        issued.issueRow = 0;
        issued.masterKeyId = QStringLiteral("3f2a9c01");
        QVERIFY(store->insert(issued).ok());
        RecordFilter ofTheCard;
        ofTheCard.uid = QStringLiteral("0D000002");
        const Record back = store->list(ofTheCard).value().first();
        QCOMPARE(back.issueJob, issued.issueJob);
        QCOMPARE(back.issueRow, issued.issueRow);
        QCOMPARE(back.masterKeyId, issued.masterKeyId);
    }

private:
    static Result<RowCounts> countsOf(RecordStore &store, const QString &job)
    {
        const Result<IssueJobStatus> status = store.issueJobStatus(job);
        if (!status.ok())
            return status.failure();
        return status.value().counts;
    }
};

QTEST_GUILESS_MAIN(IssueStoreTest)
#include "tst_issue_store.moc"
