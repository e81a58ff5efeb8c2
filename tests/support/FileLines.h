#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// A text file's lines without their line breaks; none when it does not open.
inline QList<QByteArray> FileLines(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = in.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
