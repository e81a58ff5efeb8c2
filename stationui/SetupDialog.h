#pragma once

#include "config/StationSettings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SetupDialog;
}

namespace kavrel::stationui {

// The station's readers and job, filled in from the settings and written
// back to them when the operator takes them (OK); fields that do not make a
// station keep the dialog open and say what is wrong.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetupDialog(const config::StationSettings &settings, QWidget *parent = nullptr);
    ~SetupDialog() override;

    // What the operator took; the settings given until then.
    const config::StationSettings &settings() const { return settings_; }

    // The settings file took them; when it did not (a read-only folder), they serve this run only.
    bool saved() const { return saved_; }

    void accept() override;

private:
    std::unique_ptr<Ui::SetupDialog> form_;
    config::StationSettings settings_;
    bool saved_ = false;
};

} // namespace kavrel::stationui
