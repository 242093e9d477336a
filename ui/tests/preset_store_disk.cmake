# preset_store_disk: the presets store against real files, its I/O thread
# handing results back to the GLib main loop. Built here rather than by
# qel_add_tests because under ThreadSanitizer it needs the suppression file
# beside it (post_to_main_loop.tsan-supp says why), added to whatever
# TSAN_OPTIONS the caller set.
add_executable(preset_store_disk ${CMAKE_CURRENT_LIST_DIR}/preset_store_disk.cpp)
target_link_libraries(preset_store_disk PRIVATE qel_ui_base GTest::gtest GTest::gtest_main
                                                Threads::Threads)
target_include_directories(preset_store_disk PRIVATE ${CMAKE_CURRENT_LIST_DIR})
gtest_discover_tests(preset_store_disk DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120
    ENVIRONMENT_MODIFICATION
    "TSAN_OPTIONS=string_append::suppressions=${CMAKE_CURRENT_LIST_DIR}/post_to_main_loop.tsan-supp")
