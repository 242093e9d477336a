# The scan thread end to end on a faked udev tree whose unit is played on a
# pseudo-terminal: runs under umockdev's preload library like
# serial_listing_udev, with the AddressSanitizer link-order check off for the
# same reason. Under ThreadSanitizer the calls made from inside libudev and
# the faked tree's libraries are not checked (serial_umockdev.tsan-supp says
# why).
if(NOT TARGET PkgConfig::UMOCKDEV)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
endif()
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)

add_executable(port_scan_udev ${CMAKE_CURRENT_SOURCE_DIR}/tests/port_scan_udev.cpp)
target_include_directories(port_scan_udev PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(port_scan_udev PRIVATE qel_core PkgConfig::UMOCKDEV GTest::gtest
                      GTest::gtest_main Threads::Threads)
add_test(NAME port_scan_udev COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:port_scan_udev>)
set_tests_properties(port_scan_udev PROPERTIES TIMEOUT 120 ENVIRONMENT
    "ASAN_OPTIONS=verify_asan_link_order=0;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/serial_umockdev.tsan-supp")
