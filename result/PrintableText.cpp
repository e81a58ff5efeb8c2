#include "result/PrintableText.h"

#include <QList>

namespace kavrel::result {

namespace {

bool shownAsIs(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString escaped(char32_t c)
{
    const QString digits = QString::number(uint(c), 16).toUpper();
    if (c <= 0xFF)
        return QStringLiteral("\\x") + digits.rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("\\u{") + digits.rightJustified(4, QLatin1Char('0')) + QLatin1Char('}');
}

} // namespace

QString PrintableText(const QString &text)
{
    if (FirstUnprintable(text) < 0)
        return text;
    QString shown;
    for (const char32_t c : text.toUcs4())
        shown += shownAsIs(c) ? QString::fromUcs4(&c, 1) : escaped(c);
    return shown;
}

QString PrintableBytes(const QByteArray &bytes)
{
    QString shown;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        shown += c >= 0x20 && c < 0x7F ? QString(QLatin1Char(byte)) : escaped(c);
    }
    return shown;
}

qsizetype FirstUnprintable(const QString &text)
{
    qsizetype position = 0;
    for (const char32_t c : text.toUcs4()) {
        if (!shownAsIs(c))
            return position;
        ++position;
    }
    return -1;
}

} // namespace kavrel::result
