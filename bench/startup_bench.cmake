# The start-up benchmark (startup_bench.cpp) runs qel_app beside the bare
# gtkmm window built here, both with the probe module built here loaded
# into them, in a display started by the display-test runner.
pkg_check_modules(GTKMM3 REQUIRED IMPORTED_TARGET gtkmm-3.0)
pkg_check_modules(STARTUP_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(STARTUP_EPOXY REQUIRED IMPORTED_TARGET epoxy)

add_executable(bare_window bare_window.cpp)
target_link_libraries(bare_window PRIVATE PkgConfig::GTKMM3 PkgConfig::STARTUP_EPOXY)
set_target_properties(bare_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

add_library(startup_probe MODULE startup_probe.c)
target_link_libraries(startup_probe PRIVATE PkgConfig::STARTUP_GTK3)
set_target_properties(startup_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

target_compile_definitions(startup_bench PRIVATE
    QEL_DISPLAY_RUNNER="${QEL_DISPLAY_TEST_DIR}/run_display.py"
    QEL_BARE_WINDOW="$<TARGET_FILE:bare_window>"
    QEL_STARTUP_PROBE="$<TARGET_FILE:startup_probe>"
    QEL_APP="$<TARGET_FILE:qel_app>"
    QEL_UI_MODULE="$<TARGET_FILE:qel_ui>")
add_dependencies(startup_bench bare_window startup_probe qel_app qel_ui)
