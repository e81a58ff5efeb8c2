#pragma once

#include <QComboBox>

namespace kavrel::ui {

// A drop-down list that tells when its popup has closed, whether or not an
// item was picked, and also when something else closed it (the application
// lost the focus); and that tells before its popup opens.
class CloseUpComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;
    void hidePopup() override;

signals:
    void popupAboutToShow();
    void closeUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void emitCloseUp();

    bool hidingPopup_ = false;
    QObject *watchedPopup_ = nullptr;
};

} // namespace kavrel::ui
