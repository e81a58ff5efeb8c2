#include "card/ApplicationDirectory.h"

#include <array>

namespace kavrel::card {

namespace {

constexpr std::uint8_t CrcPolynomial = 0x1D;
constexpr std::uint8_t CrcInitial = 0xC7;
constexpr std::uint8_t PresentBit = 0x80;
constexpr std::uint8_t VersionBits = 0x03;
constexpr std::uint8_t PublisherBits = 0x3F;
constexpr int SecondDirectorySector = 16;

struct Layout {
    int sector;
    QList<int> blocks; // never the trailer: its key bytes are no IDs
    int firstDescribedSector;
};

// The directory's bytes in order and whether each is known.
struct DirectoryBytes {
    QByteArray bytes;
    QList<bool> known;

    bool allKnown(int from, int count) const
    {
        for (int i = from; i < from + count; ++i) {
            if (!known[i])
                return false;
        }
        return true;
    }
};

DirectoryBytes bytesOf(const CardImage &image, const QList<int> &blocks)
{
    DirectoryBytes out;
    for (int block : blocks) {
        out.bytes += image.block(block);
        for (int position = 0; position < BlockSize; ++position)
            out.known.append(image.known(block, position));
    }
    return out;
}

QString publisherProblem(int publisher, int version)
{
    if (publisher == 0 || (version == 2 && publisher == SecondDirectorySector))
        return QStringLiteral("the card publisher sector %1 is a directory sector").arg(publisher);
    if (publisher >= SectorCount)
        return QStringLiteral("the card publisher sector %1 does not exist (sectors 0-%2)")
            .arg(publisher)
            .arg(SectorCount - 1);
    return {};
}

Directory readDirectory(const CardImage &image, const Layout &layout, int version)
{
    const DirectoryBytes data = bytesOf(image, layout.blocks);
    Directory directory;
    directory.sector = layout.sector;
    if (data.known[0])
        directory.storedCrc = std::uint8_t(data.bytes[0]);
    if (data.allKnown(1, int(data.bytes.size()) - 1))
        directory.computedCrc = DirectoryCrc(data.bytes.mid(1));
    if (directory.storedCrc && directory.computedCrc)
        directory.crc = *directory.storedCrc == *directory.computedCrc ? CrcCheck::Good : CrcCheck::Bad;
    if (data.known[1]) {
        directory.infoByte = std::uint8_t(data.bytes[1]);
        if (const std::optional<int> publisher = directory.publisherSector())
            directory.publisherProblem = publisherProblem(*publisher, version);
    }
    for (int offset = 2; offset + 1 < data.bytes.size(); offset += 2) {
        DirectoryEntry entry;
        entry.sector = layout.firstDescribedSector + (offset - 2) / 2;
        if (data.allKnown(offset, 2))
            entry.id = std::uint16_t(std::uint8_t(data.bytes[offset + 1]) << 8 | std::uint8_t(data.bytes[offset]));
        directory.entries.append(entry);
    }
    return directory;
}

} // namespace

std::uint8_t DirectoryCrc(const QByteArray &bytes)
{
    std::uint8_t crc = CrcInitial;
    for (char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? std::uint8_t(crc << 1 ^ CrcPolynomial) : std::uint8_t(crc << 1);
    }
    return crc;
}

QString AdministrationCodeName(std::uint16_t id)
{
    static const std::array<const char *, 6> names{
        "free", "defect", "reserved", "additional directory info", "card holder info", "not applicable"};
    return id < names.size() ? QString::fromLatin1(names[id]) : QString();
}

QString ApplicationIdText(std::uint16_t id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

std::optional<int> Directory::publisherSector() const
{
    if (!infoByte)
        return std::nullopt;
    return *infoByte & PublisherBits;
}

ApplicationDirectory ReadApplicationDirectory(const CardImage &image)
{
    ApplicationDirectory directory;
    const int trailer = TrailerBlock(0);
    if (!image.known(trailer, CardImage::GeneralPurposeOffset))
        return directory;
    const auto purpose = std::uint8_t(image.block(trailer)[CardImage::GeneralPurposeOffset]);
    directory.generalPurposeByte = purpose;
    directory.present = (purpose & PresentBit) != 0;
    if (!directory.present)
        return directory;
    directory.version = purpose & VersionBits;
    if (directory.version != 1 && directory.version != 2) {
        directory.problem = QStringLiteral("directory version %1 is not known (1 and 2 are)").arg(directory.version);
        return directory;
    }
    directory.directories.append(readDirectory(image, {0, {1, 2}, 1}, directory.version));
    if (directory.version == 2) {
        const int first = BlockAddress(SecondDirectorySector, 0);
        directory.directories.append(
            readDirectory(image, {SecondDirectorySector, {first, first + 1, first + 2}, SecondDirectorySector + 1},
                          directory.version));
    }
    return directory;
}

} // namespace kavrel::card
