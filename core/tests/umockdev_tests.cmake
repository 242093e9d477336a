# Test programs that run on a faked udev tree: each links libumockdev to build
# the tree and runs under umockdev's preload library, which diverts /sys and
# /dev to it.
# - serial_listing_udev: the port listing and the unit identity on the tree.
# - port_scan_udev: the scan thread end to end, with a unit played on a
#   pseudo-terminal whose path is the faked tty's node.
# The preload library cannot come before the AddressSanitizer run time in the
# library list, so that sanitizer's link-order check is off. Under
# ThreadSanitizer the calls made from inside libudev and the faked tree's
# libraries are not checked (serial_umockdev.tsan-supp says why).
pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)

function(qel_add_umockdev_test name)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${name}.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE qel_core PkgConfig::UMOCKDEV GTest::gtest
                          GTest::gtest_main Threads::Threads)
    add_test(NAME ${name} COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 ENVIRONMENT
        "ASAN_OPTIONS=verify_asan_link_order=0;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/serial_umockdev.tsan-supp")
endfunction()

qel_add_umockdev_test(serial_listing_udev)
qel_add_umockdev_test(port_scan_udev)
