# A write from the click to the report on screen: the views, the real engine
# library in simulation, the UI tests' support, and the display-test runner
# to restart under.
target_link_libraries(ui_write_bench PRIVATE qel_ui_views)
target_include_directories(ui_write_bench PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests)
target_compile_definitions(ui_write_bench PRIVATE
    QEL_ENGINE_BUILD_DIR="$<TARGET_FILE_DIR:qel_engine>"
    QEL_DISPLAY_RUNNER="${QEL_DISPLAY_TEST_DIR}/run_display.py")
add_dependencies(ui_write_bench qel_engine)
