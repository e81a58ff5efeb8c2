#pragma once

#include <QComboBox>

// A drop-down list that tells when its popup has closed, whether or not an
// item was picked.
class CloseUpComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void hidePopup() override;

signals:
    void closeUp();
};
