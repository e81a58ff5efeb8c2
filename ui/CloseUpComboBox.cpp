#include "ui/CloseUpComboBox.h"

#include <QAbstractItemView>
#include <QEvent>

namespace kavrel::ui {

void CloseUpComboBox::showPopup()
{
    emit popupAboutToShow();
    QComboBox::showPopup();
    // The popup's frame exists once it has been shown; when the application
    // closes it (focus lost), hidePopup is not called.
    QWidget *popup = view()->window();
    if (popup != window() && popup != watchedPopup_) {
        popup->installEventFilter(this);
        watchedPopup_ = popup;
    }
}

void CloseUpComboBox::hidePopup()
{
    hidingPopup_ = true;
    QComboBox::hidePopup();
    hidingPopup_ = false;
    emitCloseUp();
}

bool CloseUpComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watchedPopup_ && event->type() == QEvent::Hide && !hidingPopup_)
        emitCloseUp();
    return QComboBox::eventFilter(watched, event);
}

void CloseUpComboBox::emitCloseUp()
{
    // The popup hides before the picked item becomes current; the queued
    // signal arrives after it, so a handler sees the new selection.
    QMetaObject::invokeMethod(this, &CloseUpComboBox::closeUp, Qt::QueuedConnection);
}

} // namespace kavrel::ui
