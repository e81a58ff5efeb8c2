#include "cli/CardJson.h"

#include <QJsonArray>

using kavrel::card::AdministrationCodeName;
using kavrel::card::ApplicationDirectory;
using kavrel::card::ApplicationIdText;
using kavrel::card::Block0Facts;
using kavrel::card::BlockFacts;
using kavrel::card::CardFacts;
using kavrel::card::CrcCheck;
using kavrel::card::DataBlockRights;
using kavrel::card::DataRights;
using kavrel::card::Directory;
using kavrel::card::DirectoryEntry;
using kavrel::card::SectorFacts;
using kavrel::card::TrailerBlockRights;
using kavrel::card::TrailerRights;

namespace kavrel::cli {

namespace {

QJsonValue hexOrNull(const std::optional<QByteArray> &bytes)
{
    return bytes ? QJsonValue(QString::fromLatin1(bytes->toHex().toUpper())) : QJsonValue();
}

QJsonValue hexOrNull(const std::optional<std::uint8_t> &byte)
{
    return byte ? hexOrNull(QByteArray(1, char(*byte))) : QJsonValue();
}

template<typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// One element per byte: two hexadecimal digits, or null when unknown.
QJsonArray byteList(const QByteArray &bytes, const QList<bool> &known)
{
    QJsonArray list;
    for (int i = 0; i < bytes.size(); ++i)
        list.append(known[i] ? hexOrNull(bytes.mid(i, 1)) : QJsonValue());
    return list;
}

QJsonValue rights(const BlockFacts &block)
{
    if (!block.condition)
        return QJsonValue();
    if (block.trailer) {
        const TrailerRights r = TrailerBlockRights(*block.condition);
        return QJsonObject{{"readKeyA", PermissionText(r.readKeyA)},
                           {"writeKeyA", PermissionText(r.writeKeyA)},
                           {"readAccessBytes", PermissionText(r.readAccessBits)},
                           {"writeAccessBytes", PermissionText(r.writeAccessBits)},
                           {"readKeyB", PermissionText(r.readKeyB)},
                           {"writeKeyB", PermissionText(r.writeKeyB)}};
    }
    const DataRights r = DataBlockRights(*block.condition);
    return QJsonObject{{"read", PermissionText(r.read)},
                       {"write", PermissionText(r.write)},
                       {"increment", PermissionText(r.increment)},
                       {"decrementTransferRestore", PermissionText(r.decrementTransferRestore)}};
}

QJsonObject blockJson(const BlockFacts &block)
{
    QJsonObject object{{"block", block.block},
                       {"trailer", block.trailer},
                       {"bytes", byteList(block.bytes, block.known)},
                       {"rights", rights(block)}};
    object.insert("valueBlock",
                  block.value
                      ? QJsonValue(QJsonObject{{"value", block.value->value}, {"address", block.value->address}})
                      : QJsonValue());
    return object;
}

QJsonObject sectorJson(const SectorFacts &sector)
{
    QJsonArray blocks;
    for (const BlockFacts &block : sector.blocks)
        blocks.append(blockJson(block));
    return {{"sector", sector.sector},
            {"keyA", hexOrNull(sector.keyA)},
            {"keyB", hexOrNull(sector.keyB)},
            {"accessBytes", hexOrNull(sector.accessBytes)},
            {"accessConsistent", sector.accessBytes ? QJsonValue(sector.accessConsistent) : QJsonValue()},
            {"generalPurposeByte", hexOrNull(sector.generalPurposeByte)},
            {"permanent", QJsonArray::fromStringList(sector.permanent)},
            {"keyBIsData", sector.keyBIsData},
            {"blocks", blocks}};
}

QJsonObject block0Json(const Block0Facts &block0)
{
    return {{"uid", hexOrNull(block0.uid)},
            {"checkByte", hexOrNull(block0.checkByte)},
            {"checkByteCorrect", orNull(block0.checkByteCorrect)},
            {"manufacturerData", byteList(block0.manufacturerData, block0.manufacturerKnown)}};
}

QJsonValue crcOk(CrcCheck check)
{
    return check == CrcCheck::Unknown ? QJsonValue() : QJsonValue(check == CrcCheck::Good);
}

QJsonObject directoryJson(const Directory &directory)
{
    QJsonArray entries;
    for (const DirectoryEntry &entry : directory.entries) {
        const QString name = entry.id ? AdministrationCodeName(*entry.id) : QString();
        entries.append(QJsonObject{{"sector", entry.sector},
                                   {"id", entry.id ? QJsonValue(ApplicationIdText(*entry.id)) : QJsonValue()},
                                   {"name", name.isEmpty() ? QJsonValue() : QJsonValue(name)}});
    }
    return {{"sector", directory.sector},
            {"crc", hexOrNull(directory.storedCrc)},
            {"computedCrc", hexOrNull(directory.computedCrc)},
            {"crcOk", crcOk(directory.crc)},
            {"infoByte", hexOrNull(directory.infoByte)},
            {"publisherSector", orNull(directory.publisherSector())},
            {"publisherProblem",
             directory.publisherProblem.isEmpty() ? QJsonValue() : QJsonValue(directory.publisherProblem)},
            {"entries", entries}};
}

QJsonObject applicationDirectoryJson(const ApplicationDirectory &directory)
{
    const bool known = directory.generalPurposeByte.has_value();
    QJsonArray parts;
    for (const Directory &part : directory.directories)
        parts.append(directoryJson(part));
    return {{"generalPurposeByte", hexOrNull(directory.generalPurposeByte)},
            {"present", known ? QJsonValue(directory.present) : QJsonValue()},
            {"version", directory.present ? QJsonValue(directory.version) : QJsonValue()},
            {"problem", directory.problem.isEmpty() ? QJsonValue() : QJsonValue(directory.problem)},
            {"directories", parts}};
}

} // namespace

QJsonObject CardJson(const CardFacts &facts)
{
    QJsonArray sectors;
    for (const SectorFacts &sector : facts.sectors)
        sectors.append(sectorJson(sector));
    return {{"block0", block0Json(facts.block0)},
            {"applicationDirectory", applicationDirectoryJson(facts.directory)},
            {"sectors", sectors}};
}

} // namespace kavrel::cli
