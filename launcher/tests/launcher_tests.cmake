# Tests of the launcher: its logic without a display (GoogleTest programs,
# one per *_test.cpp), the executable's link, its GTK application in-process
# and the whole program in an X server driven through the accessibility bus.
qel_add_tests(qel_launcher_logic ${CMAKE_CURRENT_LIST_DIR})

# The executable's needed libraries and run path, read from the file.
add_test(NAME qel_app_link
    COMMAND ${QEL_DISPLAY_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/qel_app_link_test.py $<TARGET_FILE:qel_app>)

# The whole program, from bundles that hold a copy of qel_app each: without
# a UI program, with a library lacking the entry point in its place, and
# with the stub UI program (embed/tests/stub_ui_module.c).
qel_add_test_bundle(qel-app-no-ui EXECUTABLE qel_app OUTPUT_DIRECTORY_VARIABLE no_ui_bundle)
qel_add_test_bundle(qel-app-no-entry EXECUTABLE qel_app UI_MODULE qel_no_entry_ui
                    OUTPUT_DIRECTORY_VARIABLE no_entry_bundle)
qel_add_test_bundle(qel-app-stub-ui EXECUTABLE qel_app UI_MODULE qel_stub_ui
                    OUTPUT_DIRECTORY_VARIABLE stub_ui_bundle)
set(bundle_environment
    QEL_APP_NO_UI=${no_ui_bundle}/qel_app
    QEL_APP_NO_ENTRY=${no_entry_bundle}/qel_app
    QEL_APP_STUB_UI=${stub_ui_bundle}/qel_app)

qel_add_display_test(NAME qel_app_window
    COMMAND ${QEL_DISPLAY_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/qel_app_window_test.py
    ENVIRONMENT ${bundle_environment})
qel_add_display_test(NAME qel_app_without_opengl
    COMMAND ${QEL_DISPLAY_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/qel_app_without_opengl_test.py
    ENVIRONMENT ${bundle_environment}
    XVFB_ARGS -extension GLX)

# MyApplication in-process on the runner's session bus: a failed
# registration.
add_executable(my_application_display ${CMAKE_CURRENT_LIST_DIR}/my_application_display.cpp)
target_link_libraries(my_application_display PRIVATE
    qel_launcher_application GTest::gtest GTest::gtest_main)
qel_add_display_test(NAME my_application_display COMMAND $<TARGET_FILE:my_application_display>)

# The display-test helpers' own test, on qel_app with the stub UI program.
qel_add_display_test(NAME display_harness
    COMMAND ${QEL_DISPLAY_PYTHON} ${QEL_DISPLAY_TEST_DIR}/harness_test.py
    ENVIRONMENT ${bundle_environment})
