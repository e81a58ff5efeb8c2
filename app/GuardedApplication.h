#pragma once

#include <QApplication>

namespace kavrel::app {

// The application object: the program's icon and look, and an exception that
// escapes an event handler is shown in the standard error box while the
// loop goes on.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kavrel::app
