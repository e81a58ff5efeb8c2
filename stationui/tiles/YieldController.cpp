#include "stationui/tiles/YieldController.h"

#include <QMetaObject>

using kavrel::records::IssueJobStatus;
using kavrel::records::StoreUrl;
using kavrel::result::Result;
using kavrel::station::IssueYieldOf;
using kavrel::station::RowsLeft;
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
    // The rows left are the job's, at every station.
    const auto status
        = query.issuing ? reader_.issueJobStatus(query.issueJob) : Result<IssueJobStatus>(IssueJobStatus{});
    if (!records.ok() || !status.ok()) {
        QMetaObject::invokeMethod(
            this,
            [this, cause = records.ok() ? status.message() : records.message()] {
                readDone();
                emit failed(cause);
            },
            Qt::QueuedConnection);
        return;
    }
    YieldFigures figures{query, {}, {}, QDateTime::currentDateTimeUtc()};
    if (query.issuing)
        figures.issue = IssueYieldOf(records.value(), query.period, query.issueJob, RowsLeft(status.value().counts));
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
