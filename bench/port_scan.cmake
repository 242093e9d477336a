# The port scan benchmark builds faked udev trees with libumockdev and plays
# units with the fake unit of the serial tests (whose pseudo-terminal helper
# checks its system calls with GoogleTest).
if(NOT TARGET PkgConfig::UMOCKDEV)
    pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
endif()
target_link_libraries(port_scan_bench PRIVATE PkgConfig::UMOCKDEV GTest::gtest)
target_include_directories(port_scan_bench PRIVATE ${CMAKE_SOURCE_DIR}/core/tests)
