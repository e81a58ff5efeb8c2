#pragma once

#include "ui/TfrmMain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The window's operations run on the reader's thread: a click starts one and
// returns; these wait, with the event loop running, until it has left the
// busy state (its tone sounded).

inline constexpr int OperationWaitMs = 20000;

// Clicks the button as a person would and waits for the operation it starts
// to end; false when none ended in time.
inline bool ClickAndWait(kavrel::ui::TfrmMain &form, const char *button, int timeoutMs = OperationWaitMs)
{
    QSignalSpy ended(&form, &kavrel::ui::TfrmMain::operationEnded);
    QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
    return ended.count() > 0 || ended.wait(timeoutMs);
}

// Waits for count operations to end, counted by a spy set up before they started.
inline bool WaitForEnds(QSignalSpy &ended, int count = 1, int timeoutMs = OperationWaitMs)
{
    return QTest::qWaitFor([&] { return ended.count() >= count; }, timeoutMs);
}
