#pragma once

#include "station/LineYield.h"

#include <QGroupBox>

class QChartView;
class QCheckBox;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QPushButton;

namespace kavrel::stationui {

struct YieldFigures;

// The yield of the shift or a chosen period, from the records store: the
// figures and, for a test station, a Pareto chart of the failing steps
// (bars most first, with the cumulative share as a line).
class YieldView : public QGroupBox {
    Q_OBJECT
public:
    explicit YieldView(bool issuing, QWidget *parent = nullptr);

    // The period the operator chose: since the shift's start, up to now or a chosen end.
    station::YieldPeriod period() const;
    QWidget *firstControl() const;
    QWidget *lastControl() const;

    void showFigures(const YieldFigures &figures);
    void showFailure(const QString &cause);

signals:
    // The period changed or a refresh was asked for.
    void refreshAsked();

private:
    QLabel *addFigure(const QString &objectName, const QString &label);
    void showTestYield(const station::TestYield &yield);
    void showIssueYield(const station::IssueYield &yield);
    void showPareto(const QList<station::StepFailures> &pareto);

    bool issuing_;
    QFormLayout *figures_;
    QDateTimeEdit *since_;
    QCheckBox *untilChosen_;
    QDateTimeEdit *until_;
    QPushButton *refresh_;
    QLabel *status_;
    QChartView *chart_ = nullptr;
    QList<QLabel *> values_;
};

} // namespace kavrel::stationui
