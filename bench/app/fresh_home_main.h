#pragma once
// The start of a window benchmark: no settings file of the user's is read (home and working
// folder are a fresh folder), then the application is made and the benchmarks run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "view/ez_opengl_frame.h"

inline int run_benchmarks_in_fresh_home(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir::setCurrent(home.path());
    tessik::set_default_gl_format();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
