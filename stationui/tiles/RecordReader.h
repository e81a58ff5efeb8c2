#pragma once

#include "records/IssueJob.h"
#include "records/Record.h"
#include "records/RecordFilter.h"
#include "records/RecordStore.h"
#include "records/StoreUrl.h"
#include "result/Result.h"

#include <QList>

#include <atomic>
#include <memory>

namespace kavrel::stationui {

// The station's records store as the window reads it, opened at the first
// read (making its tables, as the station's jobs do) and kept. Used from one
// thread at a time; every read ends within the store's bounds, and soon
// after stop is set.
class RecordReader {
public:
    RecordReader(records::StoreUrl url, const std::atomic<bool> *stop);

    // The filter's records, newest first; none with records off.
    result::Result<QList<records::Record>> list(const records::RecordFilter &filter);
    // A card issuing job and its rows' counts; refused with records off.
    result::Result<records::IssueJobStatus> issueJobStatus(const QString &job);

private:
    // The store, opened afresh when it was given up; none with records off.
    result::Result<records::RecordStore *> store();

    records::StoreUrl url_;
    const std::atomic<bool> *stop_;
    std::unique_ptr<records::RecordStore> store_;
};

} // namespace kavrel::stationui
