#include "card/DumpFile.h"

#include "card/BinaryDump.h"
#include "card/EmlDump.h"
#include "card/JsonDump.h"
#include "card/MctDump.h"
#include "files/BoundedRead.h"
#include "files/FileReplacement.h"

using kavrel::files::ReadBounded;
using kavrel::files::ReplaceFile;
using kavrel::files::TooLargeFailure;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::card {

namespace {

// What a dump's size limit is, for the sentence "more than ...".
const QString DumpLimit = QStringLiteral("any dump");

} // namespace

DumpLoad ParseDump(const QByteArray &contents, DumpFormat format, const QString &fileName)
{
    if (contents.size() > MaxDumpFileSize)
        return TooLargeFailure(fileName, contents.size(), MaxDumpFileSize, DumpLimit);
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
    return ReadBounded(path, MaxDumpFileSize, DumpLimit);
}

Result<QByteArray> ReadDumpBytes(QIODevice &device, const QString &name)
{
    return ReadBounded(device, name, MaxDumpFileSize, DumpLimit);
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
    if (const Check written = ReplaceFile(path, text.contents); !written.ok())
        return written.failure();
    return DumpWritten{text.lossy};
}

} // namespace kavrel::card
