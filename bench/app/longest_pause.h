#pragma once
// The longest time the window's thread stops answering while `work` runs on it: a 2 ms timer
// ticks throughout, and the longest gap between its ticks (or from the last tick to the end) is
// the pause, in milliseconds.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

template <typename Work>
double longest_pause_ms(Work&& work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 gap = 0;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        const qint64 now = clock.elapsed();
        gap = std::max(gap, now - last);
        last = now;
    });
    tick.start();
    work();
    gap = std::max(gap, clock.elapsed() - last);
    tick.stop();
    return static_cast<double>(gap);
}
