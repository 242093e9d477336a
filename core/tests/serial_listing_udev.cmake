# Port listing on a faked udev tree: the program links libumockdev to build
# the tree and runs under umockdev's preload library, which diverts /sys and
# /dev to it. The preload library cannot come before the AddressSanitizer
# run time in the library list, so that sanitizer's link-order check is off.
# Under ThreadSanitizer the calls made from inside the faked tree's libraries
# are not checked (serial_umockdev.tsan-supp says why).
if(NOT TARGET PkgConfig::UMOCKDEV)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
endif()
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)

add_executable(serial_listing_udev ${CMAKE_CURRENT_SOURCE_DIR}/tests/serial_listing_udev.cpp)
target_include_directories(serial_listing_udev PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(serial_listing_udev PRIVATE qel_core PkgConfig::UMOCKDEV GTest::gtest
                      GTest::gtest_main Threads::Threads)
add_test(NAME serial_listing_udev COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:serial_listing_udev>)
set_tests_properties(serial_listing_udev PROPERTIES TIMEOUT 120 ENVIRONMENT
    "ASAN_OPTIONS=verify_asan_link_order=0;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/serial_umockdev.tsan-supp")
