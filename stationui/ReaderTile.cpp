#include "stationui/ReaderTile.h"

#include "stationui/tiles/TileController.h"
#include "stationui/tiles/TileTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kavrel::stationui {

namespace {

// The verdict's colours, and its icon, so that the verdict never rests on
// colour alone: its word and icon say it too.
struct VerdictLook {
    const char *background;
    QStyle::StandardPixmap icon;
};

VerdictLook LookOf(TileVerdict verdict)
{
    switch (verdict) {
    case TileVerdict::Pass:
    case TileVerdict::Issued:
        return {"#1b7d2f", QStyle::SP_DialogApplyButton};
    case TileVerdict::Fail:
    case TileVerdict::CardFailed:
        return {"#b3261e", QStyle::SP_MessageBoxCritical};
    // Refused with nothing written: the card is as it was laid.
    case TileVerdict::NotIssued:
    case TileVerdict::ToRework:
        return {"#8a4b00", QStyle::SP_MessageBoxWarning};
    case TileVerdict::Interrupted:
        return {"#5f6368", QStyle::SP_MessageBoxInformation};
    case TileVerdict::None:
        break;
    }
    return {nullptr, QStyle::SP_CustomBase};
}

constexpr int VerdictPointSize = 28;
constexpr int IconSize = 48;

} // namespace

ReaderTile::ReaderTile(TileController &controller, QWidget *parent)
    : QFrame(parent)
    , controller_(controller)
    , title_(new QLabel(this))
    , subject_(new QLabel(this))
    , activity_(new QLabel(this))
    , progress_(new QProgressBar(this))
    , icon_(new QLabel(this))
    , verdict_(new QLabel(this))
    , detail_(new QLabel(this))
    , label_(new QLineEdit(this))
    , startStop_(new QPushButton(this))
{
    const int number = controller.state().number;
    setObjectName(QStringLiteral("tile%1").arg(number));
    setFrameShape(QFrame::StyledPanel);
    title_->setObjectName(QStringLiteral("title"));
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    subject_->setObjectName(QStringLiteral("subject"));
    activity_->setObjectName(QStringLiteral("activity"));
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    icon_->setObjectName(QStringLiteral("verdictIcon"));
    icon_->setFixedSize(IconSize, IconSize);
    verdict_->setObjectName(QStringLiteral("verdict"));
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setAutoFillBackground(true);
    QFont verdictFont = verdict_->font();
    verdictFont.setPointSize(VerdictPointSize);
    verdictFont.setBold(true);
    verdict_->setFont(verdictFont);
    detail_->setObjectName(QStringLiteral("detail"));
    // A long path or cause wraps within the tile rather than widening it and
    // pushing its neighbours and the yield out of the window.
    for (QLabel *text : {title_, subject_, activity_, detail_}) {
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    label_->setObjectName(QStringLiteral("label"));
    label_->setPlaceholderText(tr("scan the unit's label"));
    label_->setAccessibleName(tr("Label of the next unit on reader %1").arg(number));
    label_->setVisible(controller.rules().scan);
    startStop_->setObjectName(QStringLiteral("startStop"));

    auto *verdictRow = new QHBoxLayout;
    verdictRow->addWidget(icon_);
    verdictRow->addWidget(verdict_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(subject_);
    layout->addWidget(activity_);
    layout->addWidget(progress_);
    layout->addLayout(verdictRow, 1);
    layout->addWidget(detail_);
    layout->addWidget(label_);
    layout->addWidget(startStop_);
    setTabOrder(label_, startStop_);

    connect(&controller_, &TileController::changed, this, &ReaderTile::showState);
    connect(startStop_, &QPushButton::clicked, this, &ReaderTile::startOrStop);
    connect(label_, &QLineEdit::returnPressed, this, &ReaderTile::takeLabel);
    showState();
}

QWidget *ReaderTile::firstControl() const
{
    return controller_.rules().scan ? static_cast<QWidget *>(label_) : startStop_;
}

QWidget *ReaderTile::lastControl() const
{
    return startStop_;
}

void ReaderTile::showState()
{
    const TileState &state = controller_.state();
    const bool issuing = controller_.rules().issuing;
    const QString title = TileTexts::Title(state);
    const QString spoken = TileTexts::Spoken(state, issuing);
    title_->setText(title);
    subject_->setText(TileTexts::Subject(state));
    activity_->setText(TileTexts::Activity(state, issuing));
    progress_->setVisible(state.progressMax > 0);
    progress_->setRange(0, std::max(state.progressMax, 1));
    progress_->setValue(state.progress);
    progress_->setAccessibleName(tr("Progress of reader %1").arg(state.number));

    const VerdictLook look = LookOf(state.verdict);
    verdict_->setText(TileTexts::VerdictWord(state.verdict));
    verdict_->setAccessibleName(spoken);
    QPalette palette = this->palette();
    if (look.background) {
        palette.setColor(QPalette::Window, QColor(QString::fromLatin1(look.background)));
        palette.setColor(QPalette::WindowText, Qt::white);
    }
    verdict_->setPalette(palette);
    icon_->setPixmap(look.background ? style()->standardIcon(look.icon).pixmap(IconSize, IconSize) : QPixmap());
    icon_->setAccessibleName(TileTexts::VerdictWord(state.verdict));
    detail_->setText(TileTexts::VerdictDetail(state));

    const bool running = controller_.running();
    startStop_->setText(running ? tr("Stop") : tr("Start"));
    startStop_->setAccessibleName(running ? tr("Stop reader %1").arg(state.number)
                                          : tr("Start reader %1").arg(state.number));
    startStop_->setAccessibleDescription(spoken);
    setAccessibleName(title);
    setAccessibleDescription(spoken);
}

void ReaderTile::startOrStop()
{
    if (controller_.running())
        controller_.stop();
    else
        controller_.start();
}

void ReaderTile::takeLabel()
{
    controller_.scanLabel(label_->text());
    label_->clear();
}

} // namespace kavrel::stationui
