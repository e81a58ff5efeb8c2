#include "station/FreeDumpName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

using kavrel::card::Uid;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::station {

Result<ReservedDumpFile> ReservedDumpFile::Take(const QString &folder, const Uid &uid, const QString &extension)
{
    const QString stem = QStringLiteral("hf-mf-%1-dump").arg(uid.text());
    const QDir in(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Enough for every card a station meets; a folder that holds more of
    // one card's dumps than this is refused rather than searched for ever.
    constexpr int MostNames = 100000;
    for (int n = 0; n < MostNames; ++n) {
        const QString name = n == 0 ? QStringLiteral("%1.%2").arg(stem, extension)
                                    : QStringLiteral("%1-%2.%3").arg(stem).arg(n).arg(extension);
        const QString path = folder.isEmpty() ? name : in.filePath(name);
        // Exclusive: a name another run took a moment ago, or any file,
        // folder or link there (a dangling one too, whose target writing
        // through it would create), is not free.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return ReservedDumpFile(path);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Failure{FailureKind::File, QStringLiteral("%1: cannot be made: %2").arg(path, file.errorString())};
    }
    return Failure{FailureKind::File,
                   QStringLiteral("%1: every name from %2.%3 to %2-%4.%3 is taken; move the dumps away")
                       .arg(QDir::toNativeSeparators(in.path()), stem, extension)
                       .arg(MostNames - 1)};
}

ReservedDumpFile::ReservedDumpFile(ReservedDumpFile &&other) noexcept
    : path_(std::exchange(other.path_, QString()))
{}

ReservedDumpFile::~ReservedDumpFile()
{
    release();
}

void ReservedDumpFile::release()
{
    if (!path_.isEmpty())
        QFile::remove(std::exchange(path_, QString()));
}

} // namespace kavrel::station
