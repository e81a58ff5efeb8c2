// A station as a separate process, for the cases that need more than one:
//
//   records_station URL claim UID TEMPLATE_SHA256 STATION
//     opens the store, prints "ready", claims the card when a line comes on
//     standard input, prints "claimed", "issued STATION", "busy STATION" or
//     "failure MESSAGE", and holds on (its claim unfinished) until standard
//     input closes; then it ends without finishing the claim, as a station
//     that crashed does.
//   records_station lock PATH
//     holds the SQLite file's write lock in an open transaction, prints
//     "locked", and lets it go when standard input closes.

#include "records/RecordStore.h"
#include "records/StoreUrl.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <iostream>
#include <string>

using kavrel::records::ClaimOutcome;
using kavrel::records::Record;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::result::Result;

namespace {

void say(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

void waitForStandardInputToClose()
{
    std::string line;
    while (std::getline(std::cin, line)) {}
}

int claim(const QString &urlText, const QString &uid, const QString &sha256, const QString &station)
{
    const Result<StoreUrl> url = StoreUrl::Parse(urlText);
    if (!url.ok()) {
        say(QStringLiteral("failure ") + url.message());
        return 2;
    }
    Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(url.value());
    if (!store.ok()) {
        say(QStringLiteral("failure ") + store.message());
        return 1;
    }
    say(QStringLiteral("ready"));
    std::string go;
    std::getline(std::cin, go);
    Record draft;
    draft.uid = uid;
    draft.templateSha256 = sha256;
    draft.templateName = QStringLiteral("master.json");
    draft.station = station;
    draft.operatorName = QStringLiteral("operator-") + station;
    const Result<ClaimOutcome> outcome = store.value()->claim(draft, false);
    if (!outcome.ok())
        say(QStringLiteral("failure ") + outcome.message());
    else if (outcome.value().status == ClaimOutcome::Status::Claimed)
        say(QStringLiteral("claimed"));
    else if (outcome.value().status == ClaimOutcome::Status::AlreadyIssued)
        say(QStringLiteral("issued ") + outcome.value().issued->station);
    else
        say(QStringLiteral("busy ") + outcome.value().holding.station);
    waitForStandardInputToClose();
    return 0;
}

int lock(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (!db.open() || !query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            say(QStringLiteral("failure ") + (db.isOpen() ? query.lastError().text() : db.lastError().text()));
            return 1;
        }
        say(QStringLiteral("locked"));
        waitForStandardInputToClose();
        query.exec(QStringLiteral("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 6 && args.at(2) == QLatin1String("claim"))
        return claim(args.at(1), args.at(3), args.at(4), args.at(5));
    if (args.size() == 3 && args.at(1) == QLatin1String("lock"))
        return lock(args.at(2));
    std::cerr << "usage: records_station URL claim UID TEMPLATE_SHA256 STATION | records_station lock PATH\n";
    return 2;
}
