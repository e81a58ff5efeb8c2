#include "sim/CardFile.h"

#include "card/DumpFile.h"
#include "card/RegularFile.h"
#include "sim/Namespace.h"

#include <QFileInfo>

namespace kavrel::sim {

DumpFormat CardFileFormat(const QString &path)
{
    return DumpFormatOfPath(path).value_or(DumpFormat::Binary);
}

std::optional<CardImage> ReadCardFile(const QString &path, QString *error)
{
    const DumpLoad load = ReadDumpFile(path, CardFileFormat(path));
    if (load.image)
        return load.image;
    *error = load.error.message();
    // A file that was read but did not parse may be a dump in another format
    // under a name that does not say so.
    if (!DumpFormatOfPath(path) && QFileInfo(path).isFile())
        *error += QStringLiteral("; a file whose name does not end in .%1 is read as raw bytes")
                      .arg(DumpFormatNames().join(QStringLiteral(", .")));
    return std::nullopt;
}

bool CheckSaveTarget(const QString &path, QString *error)
{
    const auto refusal = NotRegularFileReason(path, FileUse::Replace);
    if (refusal)
        *error = QStringLiteral("%1: %2").arg(path, *refusal);
    return !refusal;
}

bool SaveCardFile(const QString &path, const Card &card, QString *error)
{
    const DumpSave save = WriteDumpFile(path, card.dump(), CardFileFormat(path));
    if (!save.saved)
        *error = save.error;
    return save.saved;
}

} // namespace kavrel::sim
