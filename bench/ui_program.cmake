# The whole UI program on a real X server over the built engine library: the
# views, the UI tests' support for binding the engine and showing the page,
# and the display-test runner to restart under.
target_link_libraries(ui_program_bench PRIVATE qel_ui_views)
target_include_directories(ui_program_bench PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests)
target_compile_definitions(ui_program_bench PRIVATE
    QEL_ENGINE_BUILD_DIR="$<TARGET_FILE_DIR:qel_engine>"
    QEL_DISPLAY_RUNNER="${QEL_DISPLAY_TEST_DIR}/run_display.py")
add_dependencies(ui_program_bench qel_engine)
