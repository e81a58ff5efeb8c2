#pragma once

#include "result/CountedText.h"
#include "result/Result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace kavrel::cli {

// Where a run's results go: lines on standard output for people, or one JSON
// document on standard output for scripts (--json). Errors and warnings always
// go to standard error; in JSON mode they are also listed in the document.
class Output {
public:
    explicit Output(bool json, const QString &command);

    bool json() const { return json_; }

    // A result line for people; nothing in JSON mode. It goes to standard
    // error once standard output carries a file.
    void line(const QString &text) const;
    // From now on standard output holds a file alone (a dump or a converted
    // file written to "-"); every line for people goes to standard error.
    void giveStandardOutputToFile() { linesToStandardError_ = true; }
    void error(const QString &text);
    void warning(const QString &text);
    // A member of the JSON document.
    void set(const QString &key, const QJsonValue &value);

    // Prints the JSON document (with the exit status) and hands the status back.
    int finish(int status);

private:
    bool json_ = false;
    bool linesToStandardError_ = false;
    QJsonObject document_;
};

// The counting words, which the jobs below the tool word their texts with too.
using result::Counted;
using result::Listed;

// "kavrel-m1-cli: text" on standard error.
void PrintError(const QString &text);

// "-" as a file is standard input to read or standard output to write.
bool IsStandardStream(const QString &path);

// A file to be written to "-" (a dump, a converted dump, a key file, an
// export) takes standard output for itself, and every other line goes to
// standard error. Refused when --json is on: the JSON document owns standard
// output. what names the file in the refusal: "a dump file".
result::Check ClaimStandardOutput(const QString &path, const QString &what, Output &out);

// A file's contents on standard output, whole; what names it in the failure.
result::Check WriteStandardOutput(const QByteArray &contents, const QString &what);

// A run's failure whose words are out already (the run said them, maybe with
// more than one line): only its kind is left to choose the exit status.
inline result::Failure Said(result::FailureKind kind)
{
    return {kind, {}};
}

} // namespace kavrel::cli
