#include "card/DumpFile.h"

#include "card/BinaryDump.h"
#include "card/EmlDump.h"
#include "card/JsonDump.h"
#include "card/MctDump.h"
#include "card/RegularFile.h"

#include <QFile>
#include <QSaveFile>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::card {

DumpLoad ParseDump(const QByteArray &contents, DumpFormat format, const QString &fileName)
{
    if (contents.size() > MaxDumpFileSize)
        return LoadFailure(
            fileName, 0,
            QStringLiteral("%1 bytes, more than any dump (at most %2)").arg(contents.size()).arg(MaxDumpFileSize));
    switch (format) {
    case DumpFormat::Mct:
        return ParseMctDump(contents, fileName);
    case DumpFormat::Json:
        return ParseJsonDump(contents, fileName);
    case DumpFormat::Binary:
        return ParseBinaryDump(contents, fileName);
    case DumpFormat::Eml:
        return ParseEmlDump(contents, fileName);
    }
    return LoadFailure(fileName, 0, QStringLiteral("no reader for this format"));
}

Result<QByteArray> ReadDumpBytes(const QString &path)
{
    if (const Check regular = CheckRegularFile(path, FileUse::Read); !regular.ok())
        return regular.failure();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadFailure(path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()), FailureKind::File);
    if (file.size() > MaxDumpFileSize)
        return LoadFailure(
            path, 0, QStringLiteral("%1 bytes, more than any dump (at most %2)").arg(file.size()).arg(MaxDumpFileSize));
    // One byte more than the limit shows a file that grew while it was read.
    return file.read(MaxDumpFileSize + 1);
}

DumpLoad ReadDumpFile(const QString &path, DumpFormat format)
{
    const Result<QByteArray> contents = ReadDumpBytes(path);
    if (!contents.ok())
        return contents.failure();
    return ParseDump(contents.value(), format, path);
}

QStringList DumpWarnings(const QByteArray &contents, DumpFormat format, const CardImage &image, const QString &fileName)
{
    if (format != DumpFormat::Json)
        return {};
    if (const auto disagreement = JsonCardUidDisagreement(contents, image))
        return {fileName + QStringLiteral(": ") + *disagreement};
    return {};
}

DumpText FormatDump(const CardImage &image, DumpFormat format)
{
    const bool lossy = !KeepsUnknownBytes(format) && !image.complete();
    switch (format) {
    case DumpFormat::Mct:
        return {FormatMctDump(image), lossy};
    case DumpFormat::Json:
        return {FormatJsonDump(image), lossy};
    case DumpFormat::Binary:
        return {FormatBinaryDump(image), lossy};
    case DumpFormat::Eml:
        return {FormatEmlDump(image), lossy};
    }
    return {};
}

DumpSave WriteDumpFile(const QString &path, const CardImage &image, DumpFormat format)
{
    const DumpText text = FormatDump(image, format);
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok())
        return regular.failure();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.contents) != text.contents.size() || !file.commit())
        return Failure{FailureKind::File, QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString())};
    return DumpWritten{text.lossy};
}

} // namespace kavrel::card
