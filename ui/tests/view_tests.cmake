# The views' tests: in-process view tests (*_display.cpp, GoogleTest programs
# linked with the views) and end-to-end tests of build/qel_app (e2e/, Python
# through the accessibility bus). Both run through the display-test runner
# (tests/display): a real X server and accessibility bus of their own.
#
# Under AddressSanitizer the leak check unwinds every allocation fully, which
# is slower: GLib and GTK have no frame pointers, and only a full stack tells
# what GLib keeps from its own start (tests/display/gtk.lsan-supp) from a
# leak of the views.
set(view_test_environment)
if(QEL_SANITIZE STREQUAL "address")
    set(view_test_environment ENVIRONMENT ASAN_OPTIONS=fast_unwind_on_malloc=0)
endif()

file(GLOB view_display_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_display.cpp)
foreach(source IN LISTS view_display_tests)
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE qel_ui_views GTest::gtest GTest::gtest_main Threads::Threads)
    qel_ui_test_setup(${name})
    qel_add_display_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> ${view_test_environment})
endforeach()

file(GLOB view_e2e_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/e2e/e2e_*_test.py)
foreach(script IN LISTS view_e2e_tests)
    get_filename_component(name ${script} NAME_WE)
    qel_add_display_test(NAME ${name}
        COMMAND ${QEL_DISPLAY_PYTHON} ${script}
        ENVIRONMENT QEL_APP=$<TARGET_FILE:qel_app> QEL_PLANTED_ENGINE=$<TARGET_FILE:planted_engine>
        TIMEOUT 180)
endforeach()
