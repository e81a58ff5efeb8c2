#include "stationui/SetupDialog.h"

#include "stationui/tiles/SetupChoice.h"
#include "stationui/tiles/StationReader.h"

#include "ui_SetupDialog.h"

using kavrel::config::SaveStationSettings;
using kavrel::config::StationMode;
using kavrel::config::StationSettings;

namespace kavrel::stationui {

namespace {

QList<QLineEdit *> readerFields(const Ui::SetupDialog &form)
{
    return {form.reader1, form.reader2, form.reader3, form.reader4,
            form.reader5, form.reader6, form.reader7, form.reader8};
}

} // namespace

SetupDialog::SetupDialog(const StationSettings &settings, QWidget *parent)
    : QDialog(parent)
    , form_(std::make_unique<Ui::SetupDialog>())
    , settings_(settings)
{
    form_->setupUi(this);
    const QList<QLineEdit *> fields = readerFields(*form_);
    for (qsizetype i = 0; i < fields.size() && i < settings.readers.size(); ++i)
        fields[i]->setText(settings.readers[i]);
    form_->issueMode->setChecked(settings.mode == StationMode::Issue);
    form_->issueJob->setText(settings.issueJob);

    connect(form_->buttons, &QDialogButtonBox::accepted, this, &SetupDialog::accept);
    connect(form_->buttons, &QDialogButtonBox::rejected, this, &SetupDialog::reject);
}

SetupDialog::~SetupDialog() = default;

void SetupDialog::accept()
{
    SetupFields fields;
    for (const QLineEdit *field : readerFields(*form_))
        fields.readers.append(field->text());
    fields.mode = form_->issueMode->isChecked() ? StationMode::Issue : StationMode::Test;
    fields.issueJob = form_->issueJob->text();
    const auto settings = SettingsFromFields(fields);
    if (!settings.ok()) {
        form_->problem->setText(settings.message());
        return;
    }
    saved_ = SaveStationSettings(settings.value());
    settings_ = settings.value();
    QDialog::accept();
}

} // namespace kavrel::stationui
