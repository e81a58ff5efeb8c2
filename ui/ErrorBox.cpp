#include "ui/ErrorBox.h"

#include <QMessageBox>

#include <exception>

namespace kavrel::ui {

void ShowException(const QString &message)
{
    QMessageBox::critical(nullptr, ApplicationTitle, message);
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception &exception) {
        ShowException(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        ShowException(QString());
    }
}

} // namespace kavrel::ui
