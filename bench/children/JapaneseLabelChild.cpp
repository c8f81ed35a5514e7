// The yardstick of StartupBenchmark: the least a Qt program does to put Japanese text on
// the screen. It shows one label and prints "painted <ms>" once the label's first paint is
// done, with the processor time the process has used until then, then ends. Built from Qt
// Widgets alone.

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<QLabel*>(watched) && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, [] { // queued behind the paint
                timespec cpu {};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                std::printf("painted %.1f\n", double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint paint;
    app.installEventFilter(&paint);
    QLabel label(QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
    label.show();
    return app.exec();
}
