#include "stationui/tiles/RecordReader.h"

using kavrel::records::Record;
using kavrel::records::RecordFilter;
using kavrel::records::RecordStore;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::result::Result;

namespace kavrel::stationui {

RecordReader::RecordReader(StoreUrl url, const std::atomic<bool> *stop)
    : url_(std::move(url))
    , stop_(stop)
{}

Result<QList<Record>> RecordReader::list(const RecordFilter &filter)
{
    if (url_.isNone())
        return QList<Record>{};
    // A store given up once takes nothing more; the next read opens it afresh.
    if (!store_ || !store_->usable()) {
        StoreOptions options;
        options.waits.stop = stop_;
        auto opened = RecordStore::Open(url_, options);
        if (!opened.ok())
            return opened.failure();
        store_ = std::move(opened).value();
    }
    return store_->list(filter);
}

} // namespace kavrel::stationui
