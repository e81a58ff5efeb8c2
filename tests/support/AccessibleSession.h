#pragma once

// A program's accessible objects read from outside, as a screen reader reads
// them: the program runs on a private X display (Xvfb; Qt's offscreen
// platform has no accessibility bridge) under a private D-Bus session, whose
// accessibility bus (at-spi2-core) it registers on, and libatspi walks its tree.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

// libatspi's headers declare a member named signals, which Qt's keyword would replace.
#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

class AccessibleSession {
public:
    AccessibleSession()
    {
        display_.setProgram(QStringLiteral("Xvfb"));
        display_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x800x24")});
        display_.start();
        if (!display_.waitForStarted() || !display_.waitForReadyRead(10000)) {
            error_ = QStringLiteral("Xvfb did not start: ") + display_.errorString();
            return;
        }
        displayName_ = QStringLiteral(":") + QString::fromLocal8Bit(display_.readLine()).trimmed();
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        bus_.start();
        if (!bus_.waitForStarted() || !bus_.waitForReadyRead(10000)) {
            error_ = QStringLiteral("dbus-daemon --session did not start: ") + bus_.errorString();
            return;
        }
        address_ = QString::fromLocal8Bit(bus_.readLine()).trimmed();
        // libatspi finds the accessibility bus through the session bus of this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toLocal8Bit());
        if (atspi_init() < 0)
            error_ = QStringLiteral("atspi_init failed");
    }
    ~AccessibleSession()
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.terminate();
            if (!program_.waitForFinished(5000))
                program_.kill();
            program_.waitForFinished();
        }
        for (QProcess *process : {&bus_, &display_}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
    AccessibleSession(const AccessibleSession &) = delete;
    AccessibleSession &operator=(const AccessibleSession &) = delete;

    // Empty when the session is up; else why not.
    QString error() const { return error_; }

    // Starts the program on the display and the session, with accessibility on.
    bool start(const QString &program, const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), displayName_);
        program_.setProcessEnvironment(environment);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(program, arguments);
        name_ = QFileInfo(program).fileName();
        return program_.waitForStarted();
    }

    // The accessible names of every object of the program's tree, depth
    // first; empty while it has not registered on the bus.
    QStringList names() const
    {
        QStringList found;
        AtspiAccessible *desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app)
                continue;
            if (nameOf(app) == name_)
                collect(app, found, 0);
            g_object_unref(app);
        }
        g_object_unref(desktop);
        return found;
    }

    // Waits up to timeoutMs for the names to hold each of expected as often
    // as it stands there; the names as last read.
    QStringList awaitNames(const QStringList &expected, int timeoutMs = 20000) const
    {
        QElapsedTimer clock;
        clock.start();
        QStringList found;
        do {
            found = names();
            bool all = true;
            for (const QString &name : expected)
                all = all && found.count(name) >= expected.count(name);
            if (all)
                break;
            QThread::msleep(100);
        } while (clock.elapsed() < timeoutMs);
        return found;
    }

private:
    static QString nameOf(AtspiAccessible *accessible)
    {
        gchar *name = atspi_accessible_get_name(accessible, nullptr);
        const QString text = QString::fromUtf8(name ? name : "");
        g_free(name);
        return text;
    }

    static void collect(AtspiAccessible *accessible, QStringList &found, int depth)
    {
        // The window's tree is a few levels deep; a bound keeps a cycle from running away.
        if (depth > 40)
            return;
        found.append(nameOf(accessible));
        const int children = atspi_accessible_get_child_count(accessible, nullptr);
        for (int i = 0; i < children; ++i) {
            AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
            if (!child)
                continue;
            collect(child, found, depth + 1);
            g_object_unref(child);
        }
    }

    QProcess display_;
    QProcess bus_;
    QProcess program_;
    QString displayName_;
    QString address_;
    QString name_;
    QString error_;
};
