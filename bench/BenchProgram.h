#pragma once
// The program as its user meets it, for the benchmarks that time what the user waits for: a
// program folder with the shipped files and one user without a password, the program block
// started on it in this process (the real main window with every screen, the real status
// window), and a wait until a widget has been painted and handed to the window system.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>

#include "content/unitContentScreens.h"
#include "core/unitDM.h"
#include "shell/unitMain.h"
#include "shell/unitStartup.h"
#include "platform/Application.h"
#include "platform/UIServices.h"

namespace benchprogram {

// The shipped files of the build's program folder (MYKO_PROGRAM_DIR from the environment or
// the build, else "program" beside the folder of the benchmarks).
inline QString ShippedProgramFolder() {
    const QString given = qEnvironmentVariable("MYKO_PROGRAM_DIR");
    if (!given.isEmpty()) return given;
#ifdef MYKO_PROGRAM_DIR
    return QStringLiteral(MYKO_PROGRAM_DIR);
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../program");
#endif
}

// Copies the shipped resources, scripts and pictures into path (ending in "/"), leaving
// files already there alone; false when the build's program folder is missing.
inline bool CopyShippedFiles(const QString& path) {
    const QString shipped = ShippedProgramFolder();
    for (const char* sub : {"Data/Res", "Data/Scripts", "Data/Pics"}) {
        const QString from = shipped + QLatin1Char('/') + QLatin1String(sub);
        QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString to = path + QLatin1String(sub) + QLatin1Char('/') + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(to).absolutePath());
            if (!QFileInfo::exists(to)) QFile::copy(file, to);
        }
    }
    if (QFileInfo::exists(path + QStringLiteral("Data/Res/Districts.dat"))) return true;
    std::fprintf(stderr, "No program folder at %s (build it, or set MYKO_PROGRAM_DIR)\n", qPrintable(shipped));
    return false;
}

// Adds the one user, without a password, whom start-up logs in directly; false when the
// data module reported a fault.
inline bool AddUserWithoutPassword(const QString& path) {
    TDM dm(path);
    dm.cdsUsers->Append();
    dm.cdsUsers->FieldByName(QStringLiteral("UserName"))->SetAsString(QStringLiteral("Svampplockare"));
    dm.cdsUsers->Post();
    return dm.StartupErrors().isEmpty();
}

// Makes the application the program makes: its title and every main screen registered.
inline void PrepareApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Mykotekshallen"));
    TApplication::SetTitle(QStringLiteral("Mykotekshallen"));
    RegisterCoreScreens();
    RegisterContentScreens();
    // The offscreen platform's notes that it cannot raise a window or pass on size hints say
    // nothing about the program.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("This plugin does not support"))) return;
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    });
    // A box would wait for a hand that is not there: each is told and answered.
    UIServices::SetMessageHook([](const UIServices::TShownMessage& message) {
        std::fprintf(stderr, "box: %s\n", qPrintable(message.Text));
        return UIServices::TMsgResult::OK;
    });
}

// Waits, processing events, until a widget has been painted and that paint has gone to the
// window system: the paint is seen by an event filter, and a timer of no time set at that
// moment fires only when the window's whole update (every widget painted, the backing store
// flushed) has returned. Watches one widget, or with WholeWindow anything in its window.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(QWidget* target, bool wholeWindow = false) : m_target(target), m_wholeWindow(wholeWindow) {
        qApp->installEventFilter(this);
    }
    ~TPaintWatch() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    TPaintWatch(const TPaintWatch&) = delete;
    TPaintWatch& operator=(const TPaintWatch&) = delete;

    // Counts only paints from now on.
    void Arm() {
        m_armed = true;
        m_painted = false;
        m_flushed = false;
    }
    // True when the paint came and was flushed before timeoutMs.
    bool Wait(int timeoutMs = 10000) {
        if (!m_flushed) {
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        m_armed = false;
        return m_flushed;
    }
    bool Painted() const { return m_flushed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_armed && !m_painted && event->type() == QEvent::Paint && watched->isWidgetType() && m_target) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_target || (m_wholeWindow && widget->window() == m_target->window())) {
                m_painted = true;
                QTimer::singleShot(0, this, [this, painted = QPointer<QWidget>(widget)] {
                    // On a display a paint before the window was mapped and exposed shows nothing.
                    const QWindow* window = painted ? painted->window()->windowHandle() : nullptr;
                    if (window && !window->isExposed()) {
                        m_painted = false;
                        return;
                    }
                    m_flushed = true;
                    if (m_loop) m_loop->quit();
                });
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_target;
    bool m_wholeWindow;
    bool m_armed = false;
    bool m_painted = false;
    bool m_flushed = false;
    QEventLoop* m_loop = nullptr;
};

// The program block started on a program folder, logged in and its main window shown and
// painted, as the program's main() brings it up.
struct TRunningProgram {
    std::unique_ptr<TProgramBlock> Block;
    bool Ok = false;

    // size: the main window's size, or an invalid size for the placement the program restores.
    explicit TRunningProgram(const QString& folder, QSize size = QSize(1280, 1024)) {
        Block = std::make_unique<TProgramBlock>(folder);
        if (Block->StartUp() != TProgramBlock::TStartResult::LoggedIn) return;
        TformFRMain* main = Block->MainForm();
        TPaintWatch watch(main, true);
        watch.Arm();
        if (size.isValid()) main->resize(size);
        main->show();
        Ok = watch.Wait();
    }
    TformFRMain* Main() const { return Block->MainForm(); }
    TDM* DM() const { return Block->DM(); }
};

}  // namespace benchprogram
