#pragma once

#include "card/CardGeometry.h"
#include "card/CardImage.h"
#include "card/DumpFile.h"
#include "card/FactoryCard.h"
#include "issuing/MasterKeyFile.h"
#include "records/IssueJob.h"
#include "records/Record.h"
#include "tests/issuing/SiteFields.h"
#include "tests/support/FileLines.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QtEndian>

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

// What the card issuing tests' job gives each card, worked out here from
// the fields file's rules and the application note's key diversification,
// apart from the code under test: its template, the site's master key and
// its rows, and the bytes a card of a row must hold.

// A master key no other text of a run could hold by chance.
inline const QByteArray MasterDigits("5A17C0DE9E3779B97F4A7C15F39CC060");
inline const QByteArray SiteSystem = QByteArray::fromHex("4B41");
inline constexpr int SequenceFirst = 1000;

// The UID of the tests' card n: C0DE000n.
inline QByteArray NumberedUid(int n)
{
    return QByteArray::fromHex(QByteArray::number(0xC0DE0000 + n, 16));
}

// The template: a card from the factory with the site's data in sectors 1
// and 2 beside the fields (SiteFields).
inline kavrel::card::CardImage SiteTemplate()
{
    kavrel::card::CardImage image = kavrel::card::FactoryCard(QByteArray::fromHex("1A2B3C4D"));
    image.setBytes(5, 4, QByteArray("KAVREL SITE "));
    image.setBlock(9, QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    return image;
}

struct Employee {
    QString name;
    std::int32_t balance = 0;
};
inline const QList<Employee> Employees{
    {"Ann Smith", 2500}, {"Bob Jones", 0}, {"Lee, Chris", -120}, {"Dee Brown", 75}, {"Eve Green", 1}};

// The job badges as issue create makes it, of the first count employees.
inline kavrel::records::IssueJob SiteJob()
{
    kavrel::records::IssueJob job;
    job.name = QStringLiteral("badges");
    job.templateName = QStringLiteral("master.json");
    job.templateFormat = QStringLiteral("json");
    job.templateBytes = kavrel::card::FormatDump(SiteTemplate(), kavrel::card::DumpFormat::Json).contents;
    job.templateSha256 = kavrel::records::TemplateSha256(job.templateBytes);
    job.fieldsText = QString::fromUtf8(SiteFields);
    job.columns = QStringList{"employee", "balance"};
    job.masterKeyId = kavrel::issuing::MasterKeyId(*kavrel::issuing::MasterKey::FromHex(MasterDigits));
    job.createdAt = QDateTime::currentDateTimeUtc();
    job.station = QStringLiteral("station-A");
    job.operatorName = QStringLiteral("alice");
    return job;
}
inline QList<QHash<QString, QString>> EmployeeRows(int count)
{
    QList<QHash<QString, QString>> rows;
    for (int i = 0; i < count; ++i)
        rows.append({{"employee", Employees.at(i).name}, {"balance", QString::number(Employees.at(i).balance)}});
    return rows;
}

// The master key file as a site keeps it: only its owner may read it.
inline bool WriteMasterKeyFile(const QString &path)
{
    return WriteFileBytes(path, MasterDigits + '\n')
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// AES-128 of one block under key, as the CMAC standard takes it.
inline QByteArray EncryptedBlock(const QByteArray &key, const QByteArray &block)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    QByteArray out(32, '\0');
    int length = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.data()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                      reinterpret_cast<const unsigned char *>(block.data()), 16);
    return out.left(16);
}

// The subkey step of the CMAC standard: shifted left one bit, and xored
// with 0x87 when a bit fell off.
inline QByteArray Doubled(const QByteArray &block)
{
    QByteArray out(16, '\0');
    for (int i = 0; i < 16; ++i)
        out[i] = char((quint8(block[i]) << 1) | (i + 1 < 16 ? quint8(block[i + 1]) >> 7 : 0));
    if (quint8(block[0]) & 0x80)
        out[15] = char(quint8(out[15]) ^ 0x87);
    return out;
}

inline QByteArray Xored(QByteArray a, const QByteArray &b)
{
    for (int i = 0; i < a.size(); ++i)
        a[i] = char(a[i] ^ b[i]);
    return a;
}

// The card's own key A of the sector: the first 6 bytes of the CMAC of
// 0x01 || UID || sector || 0x60 || system, padded with 0x80 0x00... to two
// blocks, the last one xored with the second subkey.
inline QByteArray OwnKeyA(const QByteArray &uid, int sector)
{
    const QByteArray master = QByteArray::fromHex(MasterDigits);
    QByteArray d = QByteArray(1, '\x01') + uid + char(sector) + char(0x60) + SiteSystem + char(0x80);
    d += QByteArray(32 - d.size(), '\0');
    const QByteArray k2 = Doubled(Doubled(EncryptedBlock(master, QByteArray(16, '\0'))));
    const QByteArray first = EncryptedBlock(master, d.left(16));
    return EncryptedBlock(master, Xored(first, Xored(d.mid(16), k2))).left(6);
}

// Every block past block 0 that a card issued row's employee must hold,
// with the sequence number that row counts from.
inline QByteArray ExpectedCard(const QByteArray &uid, const Employee &employee, int sequence)
{
    kavrel::card::CardImage image = SiteTemplate();
    QByteArray name = employee.name.toLatin1();
    image.setBytes(4, 0, name + QByteArray(16 - name.size(), '\0'));
    image.setBytes(5, 0, QByteArray::fromHex(QByteArray::number(SequenceFirst + sequence, 16).rightJustified(8, '0')));
    image.setBytes(6, 0, uid);
    // A value block: the value, its inverse, the value, little-endian; then
    // the address byte 00, its inverse, 00, its inverse.
    QByteArray value(4, '\0');
    qToLittleEndian(employee.balance, value.data());
    image.setBlock(8, value + Xored(value, QByteArray(4, '\xFF')) + value + QByteArray::fromHex("00FF00FF"));
    for (const int sector : {1, 2})
        image.setKeyA(sector, OwnKeyA(uid, sector));
    return image.bytes();
}

// The blocks past block 0 that the card holds otherwise than expected.
template<typename Server>
QList<int> BlocksOtherThan(Server &server, const QByteArray &expected)
{
    QList<int> other;
    for (int block = 1; block < kavrel::card::BlockCount; ++block)
        if (server.block(block) != expected.mid(block * kavrel::card::BlockSize, kavrel::card::BlockSize))
            other.append(block);
    return other;
}
