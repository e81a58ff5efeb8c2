#include "sim/CardFile.h"

#include "card/DumpFile.h"

#include <QFileInfo>

using kavrel::card::DumpFormat;
using kavrel::card::DumpFormatNames;
using kavrel::card::DumpFormatOfPath;
using kavrel::card::DumpLoad;
using kavrel::card::DumpSave;
using kavrel::result::Check;
using kavrel::result::Failure;

namespace kavrel::sim {

DumpFormat CardFileFormat(const QString &path)
{
    return DumpFormatOfPath(path).value_or(DumpFormat::Binary);
}

DumpLoad ReadCardFile(const QString &path)
{
    const DumpLoad load = ReadDumpFile(path, CardFileFormat(path));
    // A file that was read but did not parse may be a dump in another format
    // under a name that does not say so.
    if (load.ok() || DumpFormatOfPath(path) || !QFileInfo(path).isFile())
        return load;
    return Failure{load.kind(),
                   load.message()
                       + QStringLiteral("; a file whose name does not end in .%1 is read as raw bytes")
                             .arg(DumpFormatNames().join(QStringLiteral(", .")))};
}

Check SaveCardFile(const QString &path, const Card &card)
{
    const DumpSave save = WriteDumpFile(path, card.dump(), CardFileFormat(path));
    if (!save.ok())
        return save.failure();
    return {};
}

} // namespace kavrel::sim
