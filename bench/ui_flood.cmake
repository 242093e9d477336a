# The whole UI program on a real X server while a unit floods its line: the
# views, the UI tests' support for binding the engine and showing the page,
# the serial tests' fake unit on a faked udev tree (libumockdev), XTest for
# real clicks, and the display-test runner to restart under.
if(NOT TARGET PkgConfig::UMOCKDEV)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
endif()
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst x11)
target_link_libraries(ui_flood_bench PRIVATE qel_ui_views PkgConfig::UMOCKDEV PkgConfig::XTST
                                             GTest::gtest)
target_include_directories(ui_flood_bench PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests
                                                  ${PROJECT_SOURCE_DIR}/core/tests)
target_compile_definitions(ui_flood_bench PRIVATE
    QEL_ENGINE_BUILD_DIR="$<TARGET_FILE_DIR:qel_engine>"
    QEL_DISPLAY_RUNNER="${QEL_DISPLAY_TEST_DIR}/run_display.py")
add_dependencies(ui_flood_bench qel_engine)
