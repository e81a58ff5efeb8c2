#include "card/AccessConditions.h"
#include "card/DumpFile.h"
#include "card/HexText.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/EmulatorProgram.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using kavrel::card::BlockDigits;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::EncodeAccessBytes;

namespace {

constexpr int WaitMs = 30000;

// Block 37 as the template holds it, and as a fresh card keeps it.
const QByteArray Written = QByteArray(BlockSize, char(37)).toHex().toUpper();
const QByteArray Kept = QByteArray(BlockDigits, '0');

} // namespace

// What the read-back of restore --verify and batch restore finds, as the
// tool reports it: the emulator program's --drop-write (the write of block
// 37 is answered as written and the card keeps its bytes) fails the block
// and names it.
class CliReadBackTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString templateFile;
    QString hidingTemplateFile; // sector 6's trailer gives block 26 to key B alone

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        templateFile = dir.filePath("template.json");
        QVERIFY(WriteDumpFile(templateFile, *CardImage::FromBytes(patternedImage()), DumpFormat::Json).ok());
        QByteArray hiding = patternedImage();
        setTrailer(hiding, 6,
                   trailerBytes("FFFFFFFFFFFF", EncodeAccessBytes({0, 0, 3, 1}).toHex().toUpper().constData()));
        hidingTemplateFile = dir.filePath("hiding.json");
        QVERIFY(WriteDumpFile(hidingTemplateFile, *CardImage::FromBytes(hiding), DumpFormat::Json).ok());
    }

    void restoreVerifyCatchesADroppedWrite()
    {
        QProcess emulator;
        const QString device = StartEmulatorProgram(emulator, {"--drop-write", "37"});
        QVERIFY(!device.isEmpty());
        const CliRun run = RunCli({"--port", device, "restore", "--verify", templateFile});
        emulator.terminate();
        emulator.waitForFinished();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("block 37 (sector 9): failed, read back as " + Kept + " instead of " + Written),
                 run.out.constData());
        QVERIFY2(run.out.contains("214 blocks written, 0 may have been written, 1 failed"), run.out.constData());
    }

    // The card's line says why the card failed.
    void batchRestoreFailsTheCard_data()
    {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<bool>("hidingTemplate");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("a dropped write") << QStringList{"--drop-write", "37"} << false
                                         << "254 blocks written, 0 may have been written, 1 failed, 0 not tried; "
                                            "block 37: read back as "
                + Kept + " instead of " + Written;
        QTest::newRow("a block its trailer hides from key A")
            << QStringList{} << true
            << QByteArray("255 blocks written, 0 may have been written, 0 failed, 0 not tried; block 26: written, not "
                          "verified (not read back: sector 6's access bits do not let key A read it)");
    }
    void batchRestoreFailsTheCard()
    {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(bool, hidingTemplate);
        QFETCH(QByteArray, said);
        QProcess emulator;
        const QString device = StartEmulatorProgram(emulator, emulatorArguments);
        QVERIFY(!device.isEmpty());
        QProcess batch;
        StartCli(batch,
                 {"--port", device, "batch", "restore", "--trailers", "--records", "none",
                  hidingTemplate ? hidingTemplateFile : templateFile});
        while (!batch.canReadLine())
            QVERIFY(batch.waitForReadyRead(WaitMs));
        const QByteArray line = batch.readLine().trimmed();
        // The card stays in the field, and the batch waits for it to leave.
        ::kill(pid_t(batch.processId()), SIGINT);
        const CliRun run = FinishCli(batch, WaitMs);
        emulator.terminate();
        emulator.waitForFinished();
        QVERIFY2(line.startsWith("1A2B3C4D failed in "), line.constData());
        QVERIFY2(line.contains(": " + said), line.constData());
        QCOMPARE(run.exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(CliReadBackTest)
#include "tst_cli_read_back.moc"
