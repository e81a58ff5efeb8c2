#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// A file's bytes; none when it does not open.
inline QByteArray FileBytes(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Makes or replaces the file with bytes; false when it could not.
inline bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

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
