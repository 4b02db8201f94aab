// The minimal Qt Widgets program that bench_startup compares the program's start with: an
// application and one window shown; when the window's first paint has been handed to the
// window system (a timer of no time set in the paint fires after the window's whole update),
// with the window mapped and exposed, it says "painted" and the processor time it used so far,
// and ends: the same point at which the program's start is taken.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <ctime>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (m_done) return;
        QTimer::singleShot(0, this, [this] {
            if (m_done || !windowHandle() || !windowHandle()->isExposed()) return;
            m_done = true;
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            std::printf("painted %.1f\n", double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Window window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}
