# One page update on a real X server: the views, the page's scripted engine
# from the UI tests' support, and the display-test runner to restart under.
target_link_libraries(ui_page_bench PRIVATE qel_ui_views)
target_include_directories(ui_page_bench PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests)
target_compile_definitions(ui_page_bench PRIVATE
    QEL_DISPLAY_RUNNER="${QEL_DISPLAY_TEST_DIR}/run_display.py")
