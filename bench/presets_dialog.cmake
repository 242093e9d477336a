# Opening the presets dialog on a real X server: the views, the page's
# scripted engine from the UI tests' support, and the display-test runner to
# restart under.
target_link_libraries(presets_dialog_bench PRIVATE qel_ui_views)
target_include_directories(presets_dialog_bench PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests)
target_compile_definitions(presets_dialog_bench PRIVATE
    QEL_DISPLAY_RUNNER="${QEL_DISPLAY_TEST_DIR}/run_display.py")
