#include "stationui/tiles/RecordReader.h"

using kavrel::records::IssueJobStatus;
using kavrel::records::Record;
using kavrel::records::RecordFilter;
using kavrel::records::RecordStore;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::stationui {

RecordReader::RecordReader(StoreUrl url, const std::atomic<bool> *stop)
    : url_(std::move(url))
    , stop_(stop)
{}

Result<RecordStore *> RecordReader::store()
{
    // A store given up once takes nothing more; the next read opens it afresh.
    if (!store_ || !store_->usable()) {
        StoreOptions options;
        options.waits.stop = stop_;
        auto opened = RecordStore::Open(url_, options);
        if (!opened.ok())
            return opened.failure();
        store_ = std::move(opened).value();
    }
    return store_.get();
}

Result<QList<Record>> RecordReader::list(const RecordFilter &filter)
{
    if (url_.isNone())
        return QList<Record>{};
    const Result<RecordStore *> opened = store();
    if (!opened.ok())
        return opened.failure();
    return opened.value()->list(filter);
}

Result<IssueJobStatus> RecordReader::issueJobStatus(const QString &job)
{
    if (url_.isNone())
        return Refused(QStringLiteral("records are off, so there is no card issuing job"));
    const Result<RecordStore *> opened = store();
    if (!opened.ok())
        return opened.failure();
    return opened.value()->issueJobStatus(job);
}

} // namespace kavrel::stationui
