# Tests of the embedding layer. The view test runs in a bundle of its own
# (build/tests/bundles/embed-view/) beside lib/libqel_ui.so, the stub UI
# program, so that the view finds the UI program by its real rule; it needs
# an X server and runs through the display-test harness: once on a display
# with OpenGL, and once on one without, where the view must fall back to
# cairo.
add_library(qel_stub_ui MODULE ${CMAKE_CURRENT_LIST_DIR}/stub_ui_module.c)
target_include_directories(qel_stub_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
target_link_libraries(qel_stub_ui PRIVATE PkgConfig::GTK3)
set_target_properties(qel_stub_ui PROPERTIES
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/stub_ui)

add_library(qel_no_entry_ui MODULE ${CMAKE_CURRENT_LIST_DIR}/no_entry_ui_module.c)
set_target_properties(qel_no_entry_ui PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/no_entry_ui)

qel_add_test_bundle(embed-view UI_MODULE qel_stub_ui OUTPUT_DIRECTORY_VARIABLE view_bundle)
add_executable(embed_view_test ${CMAKE_CURRENT_LIST_DIR}/embed_view_test.cpp)
target_link_libraries(embed_view_test PRIVATE qel_embed GTest::gtest ${CMAKE_DL_LIBS})
set_target_properties(embed_view_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${view_bundle})
add_dependencies(embed_view_test bundle_embed-view)

qel_add_display_test(NAME embed_view
    COMMAND $<TARGET_FILE:embed_view_test> --gtest_filter=-*WithoutOpenGl*)
qel_add_display_test(NAME embed_view_without_opengl
    COMMAND $<TARGET_FILE:embed_view_test> --gtest_filter=*WithoutOpenGl*
    XVFB_ARGS -extension GLX)
