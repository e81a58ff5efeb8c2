#include "stationui/StationWindow.h"

#include "config/SettingsFile.h"
#include "config/StationSettings.h"
#include "stationui/ReaderTile.h"
#include "stationui/SetupDialog.h"
#include "stationui/YieldView.h"
#include "stationui/tiles/TileGrid.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

using kavrel::config::LoadStationSettings;
using kavrel::config::SettingsFilePath;
using kavrel::config::StationMode;
using kavrel::config::StationSettings;
using kavrel::records::RecordJob;

namespace kavrel::stationui {

StationWindow::StationWindow(StationOptions options, TileFactory factory, QWidget *parent)
    : QMainWindow(parent)
    , options_(std::move(options))
    , factory_(std::move(factory))
    , startAll_(new QPushButton(tr("&Start all"), this))
    , stopAll_(new QPushButton(tr("S&top all"), this))
    , setUp_(new QPushButton(tr("Set &up readers..."), this))
    , grid_(new QWidget(this))
    , gridLayout_(new QGridLayout(grid_))
    , splitter_(new QSplitter(this))
{
    setObjectName(QStringLiteral("StationWindow"));
    setWindowTitle(tr("KAVREL-M1 Station"));
    startAll_->setObjectName(QStringLiteral("startAll"));
    startAll_->setToolTip(tr("Start every reader's job (F5)"));
    stopAll_->setObjectName(QStringLiteral("stopAll"));
    stopAll_->setToolTip(tr("Stop every reader's job at once (Shift+F5)"));
    setUp_->setObjectName(QStringLiteral("setUp"));
    grid_->setObjectName(QStringLiteral("tiles"));
    grid_->installEventFilter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(startAll_);
    buttons->addWidget(stopAll_);
    buttons->addStretch(1);
    buttons->addWidget(setUp_);
    auto *left = new QWidget(splitter_);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addLayout(buttons);
    leftLayout->addWidget(grid_, 1);
    splitter_->addWidget(left);
    splitter_->setStretchFactor(0, 2);
    setCentralWidget(splitter_);
    resize(1200, 720);
    buildTiles();

    connect(startAll_, &QPushButton::clicked, this, &StationWindow::startAll);
    connect(stopAll_, &QPushButton::clicked, this, &StationWindow::stopAll);
    connect(setUp_, &QPushButton::clicked, this, &StationWindow::setUpReaders);
    // F5 and Shift+F5 act at once, where a button's own shortcut would show its press first.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, &StationWindow::startAll);
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5), this), &QShortcut::activated, this,
            &StationWindow::stopAll);
    // Ctrl+1 to Ctrl+8 go to the tile of that reader.
    for (int n = 1; n <= MaxReaders; ++n) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)), this);
        connect(shortcut, &QShortcut::activated, this, [this, n] {
            if (n <= tileWidgets_.size())
                tileWidgets_[n - 1]->firstControl()->setFocus(Qt::ShortcutFocusReason);
        });
    }
    auto *toYield = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), this);
    connect(toYield, &QShortcut::activated, this,
            [this] { yieldView_->firstControl()->setFocus(Qt::ShortcutFocusReason); });
}

StationWindow::~StationWindow()
{
    // Every tile's job is told to end before any of them is waited for.
    stopAll();
    dropYieldView();
}

// The view's date fields say their editing finished as they go, which must
// not ask a yield of a window that is going too.
void StationWindow::dropYieldView()
{
    if (!yieldView_)
        return;
    disconnect(yieldView_, nullptr, this, nullptr);
    delete yieldView_;
    yieldView_ = nullptr;
}

void StationWindow::buildTiles()
{
    stopAll();
    qDeleteAll(tileWidgets_);
    tileWidgets_.clear();
    qDeleteAll(controllers_);
    controllers_.clear();
    dropYieldView();
    yield_.reset();

    for (const StationReader &reader : options_.readers) {
        TileSetup setup = factory_(reader, options_);
        auto *controller = new TileController(int(controllers_.size()) + 1, reader, std::move(setup.job),
                                              std::move(setup.rules), this);
        auto *tile = new ReaderTile(*controller, grid_);
        controllers_.append(controller);
        tileWidgets_.append(tile);
        connect(controller, &TileController::verdictGiven, this, &StationWindow::refreshYield);
        connect(controller, &TileController::changed, this, &StationWindow::showRunning);
    }
    yieldView_ = new YieldView(options_.issuing(), splitter_);
    splitter_->addWidget(yieldView_);
    splitter_->setStretchFactor(1, 1);
    yield_ = std::make_unique<YieldController>(options_.records);
    connect(yieldView_, &YieldView::refreshAsked, this, &StationWindow::refreshYield);
    connect(yield_.get(), &YieldController::computed, yieldView_, &YieldView::showFigures);
    connect(yield_.get(), &YieldController::failed, yieldView_, &YieldView::showFailure);
    placeTiles();
    chainTabs();
    showRunning();
    refreshYield();
}

void StationWindow::placeTiles()
{
    const GridShape shape = GridFor(int(tileWidgets_.size()), grid_->size());
    if (shape.columns == placedColumns_ && gridLayout_->count() == tileWidgets_.size())
        return;
    placedColumns_ = shape.columns;
    for (ReaderTile *tile : std::as_const(tileWidgets_))
        gridLayout_->removeWidget(tile);
    for (int i = 0; i < tileWidgets_.size(); ++i)
        gridLayout_->addWidget(tileWidgets_[i], i / shape.columns, i % shape.columns);
}

// Start and stop all, then each tile in the grid's order, then the yield.
void StationWindow::chainTabs()
{
    QWidget *last = setUp_;
    setTabOrder(startAll_, stopAll_);
    setTabOrder(stopAll_, setUp_);
    for (ReaderTile *tile : std::as_const(tileWidgets_)) {
        setTabOrder(last, tile->firstControl());
        last = tile->lastControl();
    }
    setTabOrder(last, yieldView_->firstControl());
}

void StationWindow::startAll()
{
    for (TileController *tile : std::as_const(controllers_))
        tile->start();
    showRunning();
}

void StationWindow::stopAll()
{
    for (TileController *tile : std::as_const(controllers_))
        tile->stop();
}

void StationWindow::showRunning()
{
    const auto running = std::count_if(controllers_.cbegin(), controllers_.cend(),
                                       [](const TileController *tile) { return tile->running(); });
    statusBar()->showMessage(tr("%1 of %2 readers running").arg(running).arg(controllers_.size()));
}

void StationWindow::setUpReaders()
{
    StationSettings current = LoadStationSettings();
    current.readers = GivenTexts(options_.readers);
    current.mode = options_.mode;
    current.issueJob = options_.issueJob;
    SetupDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto readers = ParseStationReaders(dialog.settings().readers);
    if (!readers.ok())
        return;
    options_.readers = readers.value();
    options_.mode = dialog.settings().mode;
    options_.issueJob = dialog.settings().issueJob;
    buildTiles();
    startAll();
    if (!dialog.saved())
        statusBar()->showMessage(tr("%1 cannot be written: the readers serve this run only").arg(SettingsFilePath()));
}

void StationWindow::refreshYield()
{
    YieldQuery query;
    query.issuing = options_.issuing();
    query.job = options_.issuing() ? RecordJob::Issue : RecordJob::Selftest;
    query.issueJob = options_.issueJob;
    query.period = yieldView_->period();
    query.station = options_.line ? QString() : options_.station;
    query.retests = options_.retests;
    yield_->refresh(query);
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    stopAll();
    event->accept();
}

// The grid is laid out afresh whenever its own size changes, after the window's layout has settled.
bool StationWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid_ && event->type() == QEvent::Resize)
        placeTiles();
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kavrel::stationui
