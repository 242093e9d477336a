# The engine under a flooding unit: the core and the API's forwarder linked in,
# the unit played by the fake unit of the serial tests (whose pseudo-terminal
# helper checks its system calls with GoogleTest).
target_link_libraries(flood_bench PRIVATE qel_api GTest::gtest)
target_include_directories(flood_bench PRIVATE ${PROJECT_SOURCE_DIR}/core/tests)
