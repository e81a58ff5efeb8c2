#include "CardImageFile.h"

#include "RegularFile.h"

#include <QFile>
#include <QSaveFile>

std::optional<Card> LoadCardImage(const QString &path, QString *error)
{
    if (const auto refusal = NotRegularFileReason(path, FileUse::Read)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, *refusal);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // One byte more than an image is enough to tell a longer file.
    const QByteArray image = file.read(Card::ImageSize + 1);
    auto card = Card::FromImage(image);
    if (!card)
        *error = QStringLiteral("%1 is not a card image of %2 bytes").arg(path).arg(Card::ImageSize);
    return card;
}

bool CheckSaveTarget(const QString &path, QString *error)
{
    const auto refusal = NotRegularFileReason(path, FileUse::Replace);
    if (refusal)
        *error = QStringLiteral("%1: %2").arg(path, *refusal);
    return !refusal;
}

bool SaveCardImage(const QString &path, const Card &card, QString *error)
{
    if (!CheckSaveTarget(path, error))
        return false;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(card.image()) == Card::ImageSize && file.commit())
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}
