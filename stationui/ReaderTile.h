#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kavrel::stationui {

class TileController;

// One reader's tile: its name, the unit or card, what it does with a
// progress bar, the verdict large in words, colour and an icon, the label
// field of a station that scans, and its own start and stop.
class ReaderTile : public QFrame {
    Q_OBJECT
public:
    ReaderTile(TileController &controller, QWidget *parent = nullptr);

    // The first control of the tile, for the window's tab order and shortcuts.
    QWidget *firstControl() const;
    QWidget *lastControl() const;

private:
    void showState();
    void startOrStop();
    void takeLabel();

    TileController &controller_;
    QLabel *title_;
    QLabel *subject_;
    QLabel *activity_;
    QProgressBar *progress_;
    QLabel *icon_;
    QLabel *verdict_;
    QLabel *detail_;
    QLineEdit *label_;
    QPushButton *startStop_;
};

} // namespace kavrel::stationui
