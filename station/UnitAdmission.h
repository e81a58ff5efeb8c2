#pragma once

#include <QString>

namespace kavrel::station {

// What a front end makes of a unit that answered on its fixture.
enum class Admission {
    Test,
    LabelDiffers, // the label scanned for it names another serial number: it fails at its link step
    ToRework,     // it failed more often than the retests allow: not tested again
    Stop,         // the job is to end (stopped while it waited for the label)
};

struct UnitAdmission {
    Admission admission = Admission::Test;
    QString label; // the label scanned for the unit; empty when labels are not scanned
};

} // namespace kavrel::station
