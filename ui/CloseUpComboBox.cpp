#include "CloseUpComboBox.h"

void CloseUpComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The popup hides before the picked item becomes current; the queued
    // signal arrives after it, so a handler sees the new selection.
    QMetaObject::invokeMethod(this, &CloseUpComboBox::closeUp, Qt::QueuedConnection);
}
