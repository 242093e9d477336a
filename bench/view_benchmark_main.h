// The main of a benchmark program that measures views: it runs under the
// display runner (under_display.h), initialises GTK and gtkmm, and runs the
// benchmarks the program registered. Main thread.
#pragma once

#include "under_display.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

namespace qel::bench {

inline int runViewBenchmarks(int argc, char** argv, const char* runner)
{
    runUnderDisplay(argv, runner);
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qel::bench
