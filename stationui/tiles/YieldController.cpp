#include "stationui/tiles/YieldController.h"

#include <QMetaObject>

using kavrel::records::StoreUrl;
using kavrel::station::IssueYieldOf;
using kavrel::station::TestYieldOf;
using kavrel::station::YieldFilter;

namespace kavrel::stationui {

YieldController::YieldController(StoreUrl url, QObject *parent)
    : QObject(parent)
    , reader_(std::move(url), &stop_)
{}

YieldController::~YieldController()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void YieldController::refresh(const YieldQuery &query)
{
    if (thread_.joinable()) {
        pending_ = query;
        return;
    }
    thread_ = std::thread([this, query] { read(query); });
}

void YieldController::read(const YieldQuery &query)
{
    const auto records = reader_.list(YieldFilter(query.job, query.period, query.station));
    if (!records.ok()) {
        QMetaObject::invokeMethod(
            this,
            [this, cause = records.message()] {
                readDone();
                emit failed(cause);
            },
            Qt::QueuedConnection);
        return;
    }
    YieldFigures figures{query, {}, {}, QDateTime::currentDateTimeUtc()};
    if (query.issuing)
        figures.issue = IssueYieldOf(records.value(), query.period, query.rowsLeft);
    else
        figures.test = TestYieldOf(records.value(), query.period, query.retests);
    QMetaObject::invokeMethod(
        this,
        [this, figures] {
            readDone();
            emit computed(figures);
        },
        Qt::QueuedConnection);
}

void YieldController::readDone()
{
    thread_.join();
    if (pending_)
        refresh(*std::exchange(pending_, std::nullopt));
}

QDateTime StartOfToday()
{
    return QDate::currentDate().startOfDay();
}

} // namespace kavrel::stationui
