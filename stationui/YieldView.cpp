#include "stationui/YieldView.h"

#include "stationui/tiles/YieldController.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGraphicsLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

using kavrel::station::IssueYield;
using kavrel::station::StepFailures;
using kavrel::station::TestYield;
using kavrel::station::YieldPeriod;

namespace kavrel::stationui {

namespace {

QString percent(double share)
{
    return QStringLiteral("%1 %").arg(share * 100, 0, 'f', 1);
}

QString perHour(double rate)
{
    return QString::number(rate, 'f', 1);
}

QString stepLabel(const StepFailures &failures)
{
    return failures.step.isEmpty() ? YieldView::tr("not recorded") : failures.step;
}

} // namespace

YieldView::YieldView(bool issuing, QWidget *parent)
    : QGroupBox(issuing ? tr("Cards issued") : tr("Yield"), parent)
    , issuing_(issuing)
    , figures_(new QFormLayout)
    , since_(new QDateTimeEdit(StartOfToday(), this))
    , untilChosen_(new QCheckBox(tr("Unti&l"), this))
    , until_(new QDateTimeEdit(QDateTime::currentDateTime(), this))
    , refresh_(new QPushButton(tr("&Refresh"), this))
    , status_(new QLabel(this))
{
    setObjectName(QStringLiteral("yield"));
    since_->setObjectName(QStringLiteral("since"));
    since_->setCalendarPopup(true);
    since_->setAccessibleName(tr("Yield since"));
    untilChosen_->setObjectName(QStringLiteral("untilChosen"));
    until_->setObjectName(QStringLiteral("until"));
    until_->setCalendarPopup(true);
    until_->setEnabled(false);
    until_->setAccessibleName(tr("Yield until"));
    refresh_->setObjectName(QStringLiteral("refresh"));
    status_->setObjectName(QStringLiteral("yieldStatus"));
    status_->setWordWrap(true);

    auto *period = new QFormLayout;
    auto *sinceLabel = new QLabel(tr("S&ince"), this);
    sinceLabel->setBuddy(since_);
    period->addRow(sinceLabel, since_);
    period->addRow(untilChosen_, until_);
    if (issuing) {
        for (const auto &[name, label] : {std::pair{"issued", tr("Cards issued")},
                                          {"refused", tr("Refused")},
                                          {"failed", tr("Failed")},
                                          {"rowsLeft", tr("Rows left in the job")},
                                          {"cardsPerHour", tr("Cards an hour")}})
            addFigure(QString::fromLatin1(name), label);
    } else {
        for (const auto &[name, label] : {std::pair{"unitsTested", tr("Units tested")},
                                          {"passedFirstTime", tr("Passed first time")},
                                          {"firstPassYield", tr("First-pass yield")},
                                          {"retests", tr("Retests")},
                                          {"toRework", tr("Units to rework")},
                                          {"unitsPerHour", tr("Units an hour")}})
            addFigure(QString::fromLatin1(name), label);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addWidget(refresh_);
    layout->addLayout(figures_);
    if (!issuing) {
        chart_ = new QChartView(this);
        chart_->setObjectName(QStringLiteral("pareto"));
        chart_->setAccessibleName(tr("Failing steps"));
        chart_->setMinimumHeight(220);
        chart_->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(chart_, 1);
        showPareto({});
    }
    layout->addWidget(status_);
    // Without the chart the figures stay together at the top.
    if (issuing)
        layout->addStretch(1);
    setTabOrder(since_, untilChosen_);
    setTabOrder(untilChosen_, until_);
    setTabOrder(until_, refresh_);
    if (chart_)
        setTabOrder(refresh_, chart_);

    connect(untilChosen_, &QCheckBox::toggled, until_, &QWidget::setEnabled);
    connect(untilChosen_, &QCheckBox::toggled, this, &YieldView::refreshAsked);
    connect(since_, &QDateTimeEdit::editingFinished, this, &YieldView::refreshAsked);
    connect(until_, &QDateTimeEdit::editingFinished, this, &YieldView::refreshAsked);
    connect(refresh_, &QPushButton::clicked, this, &YieldView::refreshAsked);
}

QLabel *YieldView::addFigure(const QString &objectName, const QString &label)
{
    auto *value = new QLabel(QStringLiteral("-"), this);
    value->setObjectName(objectName);
    value->setAccessibleName(label);
    value->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    figures_->addRow(label, value);
    values_.append(value);
    return value;
}

YieldPeriod YieldView::period() const
{
    return {since_->dateTime().toUTC(), untilChosen_->isChecked() ? until_->dateTime().toUTC() : QDateTime()};
}

QWidget *YieldView::firstControl() const
{
    return since_;
}

QWidget *YieldView::lastControl() const
{
    return chart_ ? static_cast<QWidget *>(chart_) : refresh_;
}

void YieldView::showFigures(const YieldFigures &figures)
{
    if (issuing_)
        showIssueYield(figures.issue);
    else
        showTestYield(figures.test);
    status_->setText(tr("From the records at %1").arg(figures.readAt.toLocalTime().toString(Qt::ISODate)));
}

void YieldView::showFailure(const QString &cause)
{
    status_->setText(tr("The yield cannot be read: %1").arg(cause));
}

void YieldView::showTestYield(const TestYield &yield)
{
    const QStringList texts{QString::number(yield.unitsTested), QString::number(yield.passedFirstTime),
                            percent(yield.firstPassYield),      QString::number(yield.retests),
                            QString::number(yield.toRework),    perHour(yield.unitsPerHour)};
    for (qsizetype i = 0; i < texts.size(); ++i)
        values_[i]->setText(texts[i]);
    showPareto(yield.pareto);
}

void YieldView::showIssueYield(const IssueYield &yield)
{
    const QStringList texts{
        QString::number(yield.issued), QString::number(yield.refused), QString::number(yield.failed),
        yield.rowsLeft ? QString::number(*yield.rowsLeft) : tr("not known"), perHour(yield.cardsPerHour)};
    for (qsizetype i = 0; i < texts.size(); ++i)
        values_[i]->setText(texts[i]);
}

void YieldView::showPareto(const QList<StepFailures> &pareto)
{
    auto *chart = new QChart;
    chart->setTitle(tr("Failing steps"));
    chart->legend()->hide();
    // The chart sits in a narrow column: its room goes to the steps' names.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *bars = new QBarSet(tr("Failures"));
    auto *cumulative = new QLineSeries;
    cumulative->setName(tr("Cumulative share"));
    QStringList steps;
    QStringList spoken;
    int total = 0;
    for (const StepFailures &failures : pareto)
        total += failures.failures;
    int sum = 0;
    for (const StepFailures &failures : pareto) {
        sum += failures.failures;
        *bars << failures.failures;
        cumulative->append(double(steps.size()), 100.0 * sum / std::max(total, 1));
        steps.append(stepLabel(failures));
        const QString share = percent(double(sum) / std::max(total, 1));
        spoken.append(
            failures.failures == 1
                ? tr("%1: 1 failure, %2 cumulative").arg(stepLabel(failures), share)
                : tr("%1: %2 failures, %3 cumulative").arg(stepLabel(failures)).arg(failures.failures).arg(share));
    }
    auto *series = new QBarSeries;
    series->append(bars);
    chart->addSeries(series);
    chart->addSeries(cumulative);
    auto *stepAxis = new QBarCategoryAxis;
    stepAxis->append(steps.isEmpty() ? QStringList{tr("none")} : steps);
    // Whole failures only: a tick a failure, up to six ticks.
    const int most = std::max(pareto.isEmpty() ? 1 : pareto.constFirst().failures, 1);
    auto *countAxis = new QValueAxis;
    countAxis->setRange(0, most);
    countAxis->setTickCount(most <= 5 ? most + 1 : 6);
    countAxis->setLabelFormat(QStringLiteral("%.0f"));
    auto *shareAxis = new QValueAxis;
    shareAxis->setRange(0, 100);
    shareAxis->setLabelFormat(QStringLiteral("%d%%"));
    chart->addAxis(stepAxis, Qt::AlignBottom);
    chart->addAxis(countAxis, Qt::AlignLeft);
    chart->addAxis(shareAxis, Qt::AlignRight);
    series->attachAxis(stepAxis);
    series->attachAxis(countAxis);
    cumulative->attachAxis(stepAxis);
    cumulative->attachAxis(shareAxis);
    QChart *old = chart_->chart();
    chart_->setChart(chart);
    delete old;
    chart_->setAccessibleDescription(spoken.isEmpty() ? tr("No step failed") : spoken.join(QStringLiteral("; ")));
}

} // namespace kavrel::stationui
