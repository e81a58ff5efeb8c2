#pragma once

#include "stationui/tiles/StationOptions.h"
#include "stationui/tiles/TileController.h"
#include "stationui/tiles/YieldController.h"

#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>

class QGridLayout;
class QPushButton;
class QSplitter;

namespace kavrel::stationui {

class ReaderTile;
class YieldView;

// A tile's job and rules, made for one reader of the station.
struct TileSetup {
    std::unique_ptr<TileJob> job;
    TileRules rules;
};
using TileFactory = std::function<TileSetup(const StationReader &reader, const StationOptions &options)>;

// The station: a tile per reader in a grid that fits the window, each
// running its own job, and the yield beside them. Closing it (or SIGINT,
// SIGTERM) ends every tile's job at once.
class StationWindow : public QMainWindow {
    Q_OBJECT
public:
    StationWindow(StationOptions options, TileFactory factory, QWidget *parent = nullptr);
    ~StationWindow() override;

    const QList<TileController *> &tiles() const { return controllers_; }

    void startAll();
    void stopAll();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTiles();
    void placeTiles();
    void setUpReaders();
    void refreshYield();
    void dropYieldView();
    void chainTabs();
    void showRunning();

    StationOptions options_;
    TileFactory factory_;
    QPushButton *startAll_;
    QPushButton *stopAll_;
    QPushButton *setUp_;
    QWidget *grid_;
    QGridLayout *gridLayout_;
    QSplitter *splitter_;
    YieldView *yieldView_ = nullptr;
    std::unique_ptr<YieldController> yield_;
    QList<TileController *> controllers_;
    QList<ReaderTile *> tileWidgets_;
    int placedColumns_ = 0;
};

} // namespace kavrel::stationui
