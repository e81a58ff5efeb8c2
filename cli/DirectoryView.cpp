#include "cli/DirectoryView.h"

using kavrel::card::AdministrationCodeName;
using kavrel::card::ApplicationDirectory;
using kavrel::card::ApplicationIdText;
using kavrel::card::CrcCheck;
using kavrel::card::Directory;
using kavrel::card::DirectoryEntry;

namespace kavrel::cli {

namespace {

QString crcText(const ViewText &view, const Directory &directory)
{
    const QString stored
        = directory.storedCrc ? view.hexByte(*directory.storedCrc) : view.paint(UnknownByte, Colour::Unknown);
    switch (directory.crc) {
    case CrcCheck::Good:
        return stored + QStringLiteral(" (correct)");
    case CrcCheck::Bad:
        if (directory.computedCrc)
            return stored
                + view.paint(QStringLiteral(" (WRONG: the bytes give %1)").arg(view.hexByte(*directory.computedCrc)),
                             Colour::Alarm);
        break;
    case CrcCheck::Unknown:
        break;
    }
    return stored + QStringLiteral(" (cannot be checked: bytes unknown)");
}

QString infoText(const ViewText &view, const Directory &directory)
{
    const std::optional<int> publisher = directory.publisherSector();
    if (!directory.infoByte || !publisher)
        return QStringLiteral("info byte ") + view.paint(UnknownByte, Colour::Unknown);
    QString text = QStringLiteral("info byte %1: card publisher sector %2")
                       .arg(view.hexByte(*directory.infoByte))
                       .arg(*publisher);
    if (!directory.publisherProblem.isEmpty())
        text += view.paint(QStringLiteral(" (WRONG: %1)").arg(directory.publisherProblem), Colour::Alarm);
    return text;
}

} // namespace

void AppendDirectoryLines(QStringList &lines, const ViewText &view, const ApplicationDirectory &directory)
{
    if (!directory.generalPurposeByte) {
        lines.append(QStringLiteral("application directory: unknown (sector 0's general-purpose byte is unknown)"));
        return;
    }
    const QString purpose = view.hexByte(*directory.generalPurposeByte);
    if (!directory.present) {
        lines.append(QStringLiteral("application directory: none (general-purpose byte %1)").arg(purpose));
        return;
    }
    if (!directory.problem.isEmpty()) {
        lines.append(QStringLiteral("application directory: ") + view.paint(directory.problem, Colour::Alarm)
                     + QStringLiteral(" (general-purpose byte %1)").arg(purpose));
        return;
    }
    lines.append(QStringLiteral("application directory: version %1 (general-purpose byte %2)")
                     .arg(directory.version)
                     .arg(purpose));
    for (const Directory &part : directory.directories) {
        lines.append(QStringLiteral("  in sector %1: CRC %2, %3")
                         .arg(QString::number(part.sector), crcText(view, part), infoText(view, part)));
        for (const DirectoryEntry &entry : part.entries) {
            QString id = view.paint(UnknownByte + UnknownByte, Colour::Unknown);
            if (entry.id) {
                id = ApplicationIdText(*entry.id);
                const QString name = AdministrationCodeName(*entry.id);
                if (!name.isEmpty())
                    id += QLatin1Char(' ') + name;
            }
            lines.append(QStringLiteral("    sector %1: %2").arg(entry.sector, 2).arg(id));
        }
    }
}

} // namespace kavrel::cli
