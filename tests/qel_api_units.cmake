# Tests of the engine API's pure parts (settings conversion, factory defaults,
# event conversion). The engine library hides these functions, so the test
# program is built from their sources and links the core and the wire format.
set(qel_api_dir ${PROJECT_SOURCE_DIR}/api)
add_executable(qel_conversion_tests
    ${qel_api_dir}/tests/qel_conversion_tests.cpp
    ${qel_api_dir}/qel/settings_conversion.cpp
    ${qel_api_dir}/qel/defaults.cpp
    ${qel_api_dir}/qel/event_conversion.cpp)
target_include_directories(qel_conversion_tests PRIVATE ${qel_api_dir})
target_link_libraries(qel_conversion_tests PRIVATE qel_core qel_wire GTest::gtest GTest::gtest_main
                                                   Threads::Threads)
gtest_discover_tests(qel_conversion_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
