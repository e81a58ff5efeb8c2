#include "app/GuardedApplication.h"

#include "ui/ErrorBox.h"

#include <QIcon>

using kavrel::ui::ShowCurrentException;

namespace kavrel::app {

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setWindowIcon(QIcon(QStringLiteral(":/kavrel-m1.png")));
    // The window's fixed geometry was laid out for group boxes whose title
    // sits on the frame line; Fusion puts the frame below the title, onto
    // the first row of controls.
    setStyle(QStringLiteral("Windows"));
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

} // namespace kavrel::app
