#include "CardImageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString notRegular(const QString &path)
{
    return QStringLiteral("%1 is not a regular file").arg(path);
}

} // namespace

std::optional<Card> LoadCardImage(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("cannot read %1").arg(notRegular(path));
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
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return true;
    *error = QStringLiteral("will not write the card image over %1").arg(notRegular(path));
    return false;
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
