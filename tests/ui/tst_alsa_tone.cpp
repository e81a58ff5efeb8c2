#include "ui/AlsaTone.h"

#include <QElapsedTimer>
#include <QTest>

using kavrel::ui::AlsaTone;

// The tone plays on the default device when there is one and is silence
// otherwise; either way the beep lasts its duration and not much longer.
class TestAlsaTone : public QObject {
    Q_OBJECT

private slots:
    void beepLastsItsDuration_data()
    {
        QTest::addColumn<int>("frequencyHz");
        QTest::addColumn<int>("durationMs");
        QTest::newRow("success tone") << 1000 << 300;
        QTest::newRow("failure tone") << 300 << 300;
        QTest::newRow("shorter than the device buffer") << 1000 << 20;
    }

    void beepLastsItsDuration()
    {
        QFETCH(int, frequencyHz);
        QFETCH(int, durationMs);
        AlsaTone tone;
        QElapsedTimer clock;
        clock.start();
        tone.Beep(frequencyHz, durationMs);
        const qint64 elapsed = clock.elapsed();
        qInfo("Beep(%d, %d) took %lld ms", frequencyHz, durationMs, elapsed);
        QVERIFY(elapsed >= durationMs);
        // Generous: it catches a beep that hangs on the device, not a slow machine.
        QVERIFY(elapsed < durationMs + 3000);
    }
};

QTEST_GUILESS_MAIN(TestAlsaTone)
#include "tst_alsa_tone.moc"
