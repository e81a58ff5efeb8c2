#pragma once

#include "card/FixedBytes.h"
#include "selftest/Step.h"
#include "selftest/UnitResult.h"
#include "station/ModuleTestPlan.h"

#include <QString>

#include <optional>

namespace kavrel::station {

// The write step could not put the scratch block of the reference card back:
// until it is, the next unit fails its read step against the reference.
struct ReferenceChange {
    int block = 0;       // the absolute block number
    card::Block kept;    // what it held before the test, and must hold again
    card::Block pattern; // what the test wrote, which it may hold now
    // What it read back as after the put-back; none when it could not be
    // read, and it may then hold the pattern.
    std::optional<card::Block> holds;
    QString cause;                            // why it could not be read back; empty when it was
    KeySource keySource = KeySource::Setting; // the key that writes it back
};

// What a front end hears while a unit is tested, on the job's thread. Every
// call has an empty default.
class ModuleTestObserver {
public:
    virtual ~ModuleTestObserver() = default;

    // The reader answered on its port; the unit's steps start.
    virtual void readerOpened() {}
    virtual void stepStarted(selftest::StepName) {}
    virtual void stepDone(const selftest::StepResult &) {}
    // The verdict, before it goes to the reports and the records.
    virtual void unitDone(const selftest::UnitResult &) {}
    // Said at once, while the test goes on.
    virtual void referenceChanged(const ReferenceChange &) {}
};

} // namespace kavrel::station
