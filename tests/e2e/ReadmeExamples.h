#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// The command lines a reader of the README would type, taken from its code
// blocks: fenced ones, and indented ones (four spaces or more after a blank
// line, in a list item too). A command is a line that starts with
// "kavrel-m1-cli" or "build/bin/", after an optional "$ " prompt; one that
// ends in "\" goes on on the next line. Every other line of a block is
// output, a settings file or a command of another program.

struct ReadmeExample {
    int line = 0; // where it starts in the README, from 1
    QString command;
    // "&" at its end: a program that serves while the later examples run.
    bool background() const
    {
        static const QRegularExpression ampersand(QStringLiteral("[^&]&\\s*(#.*)?$"));
        return ampersand.match(command).hasMatch();
    }
    // What its comment says it ends with ("# ...: exit status 1"); else 0.
    int expectedExitStatus() const
    {
        static const QRegularExpression said(QStringLiteral("#.*exit status (\\d+)"));
        const QRegularExpressionMatch match = said.match(command);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }
};

inline bool IsExampleCommand(const QString &text)
{
    return text == QLatin1String("kavrel-m1-cli") || text.startsWith(QLatin1String("kavrel-m1-cli "))
        || text.startsWith(QLatin1String("build/bin/"));
}

// Each line of the README's code blocks, with its line number.
inline QList<std::pair<int, QString>> CodeLines(const QString &readme)
{
    QList<std::pair<int, QString>> code;
    const QStringList lines = readme.split(QLatin1Char('\n'));
    bool fenced = false;
    bool indented = false;
    bool afterBlank = true;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("```"))) {
            fenced = !fenced;
            afterBlank = false;
            continue;
        }
        if (!text.isEmpty())
            indented = line.startsWith(QLatin1String("    ")) && (indented || afterBlank);
        afterBlank = text.isEmpty();
        if ((fenced || indented) && !text.isEmpty())
            code.append({i + 1, line});
    }
    return code;
}

inline QList<ReadmeExample> ReadmeExamples(const QString &readme)
{
    QList<ReadmeExample> examples;
    const QList<std::pair<int, QString>> code = CodeLines(readme);
    for (qsizetype i = 0; i < code.size(); ++i) {
        QString command = code.at(i).second.trimmed();
        if (command.startsWith(QLatin1String("$ ")))
            command = command.mid(2);
        if (!IsExampleCommand(command))
            continue;
        const int line = code.at(i).first;
        while (command.endsWith(QLatin1Char('\\')) && i + 1 < code.size())
            command = command.chopped(1).trimmed() + QLatin1Char(' ') + code.at(++i).second.trimmed();
        examples.append({line, command});
    }
    return examples;
}

// The code block whose first line starts with prefix, from that line to the
// block's end, without the indent of an indented block: a file the README
// shows whole (the limits file, a fields file, a cards' table).
inline std::optional<QString> ReadmeCodeBlock(const QString &readme, const QString &prefix)
{
    const QList<std::pair<int, QString>> code = CodeLines(readme);
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (!code.at(i).second.trimmed().startsWith(prefix))
            continue;
        const bool indented = code.at(i).second.startsWith(QLatin1String("    "));
        QStringList lines;
        for (qsizetype j = i; j < code.size() && code.at(j).first == code.at(i).first + (j - i); ++j)
            lines.append(indented ? code.at(j).second.mid(4) : code.at(j).second);
        return lines.join(QLatin1Char('\n'));
    }
    return std::nullopt;
}
