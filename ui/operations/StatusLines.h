#pragma once

#include <QByteArray>
#include <QString>

namespace kavrel::operations {

// The status list's line forms.

// label + " = [ " + value + " ] ..... OK"
QString ResultLine(const QString &label, const QByteArray &value);
// "Open COM Port [ n ] Error!", n in decimal without leading zeros
QString OpenFailureLine(int portNo);

inline const QString FailureLine = QStringLiteral("Error!");
// Write block alone ends its failures with this shorter line.
inline const QString WriteBlockFailureLine = QStringLiteral("Error");
inline const QString NoCardLine = QStringLiteral("No Card ..... OK");
inline const QString RunNotSupportedLine = QStringLiteral("Test program not support!");

} // namespace kavrel::operations
