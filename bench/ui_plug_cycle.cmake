# The plug-cycle benchmark runs qel_app itself, with the probe module built
# here loaded into it, on a faked udev tree (libumockdev) in a display
# started by the display-test runner; the unit is the fake unit of the serial
# tests (whose pseudo-terminal helper checks its system calls with
# GoogleTest).
if(NOT TARGET PkgConfig::UMOCKDEV)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
endif()
pkg_check_modules(PLUG_PROBE_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

add_library(plug_probe MODULE plug_probe.c)
target_link_libraries(plug_probe PRIVATE PkgConfig::PLUG_PROBE_GTK3)
set_target_properties(plug_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

target_link_libraries(ui_plug_cycle_bench PRIVATE PkgConfig::UMOCKDEV GTest::gtest)
target_include_directories(ui_plug_cycle_bench PRIVATE ${PROJECT_SOURCE_DIR}/core/tests)
target_compile_definitions(ui_plug_cycle_bench PRIVATE
    QEL_DISPLAY_RUNNER="${QEL_DISPLAY_TEST_DIR}/run_display.py"
    QEL_PLUG_PROBE="$<TARGET_FILE:plug_probe>"
    QEL_APP="$<TARGET_FILE:qel_app>")
add_dependencies(ui_plug_cycle_bench plug_probe qel_app qel_ui)
