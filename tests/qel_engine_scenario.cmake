# The whole engine in simulation, driven through the exported functions of the
# built library with the harness of api/tests. The engine starts once per
# process, so the program's tests are the ordered steps of one scenario: ctest
# runs the program whole, as a single test, instead of one process per test.
add_executable(qel_engine_scenario ${CMAKE_CURRENT_SOURCE_DIR}/qel_engine_scenario.cpp)
target_link_libraries(qel_engine_scenario PRIVATE qel_wire GTest::gtest GTest::gtest_main
                                                  Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(qel_engine_scenario PRIVATE ${PROJECT_SOURCE_DIR}/api/tests)
target_compile_definitions(qel_engine_scenario PRIVATE
    QEL_ENGINE_DIR="$<TARGET_FILE_DIR:qel_engine>")
add_dependencies(qel_engine_scenario qel_engine)
add_test(NAME qel_engine_scenario COMMAND qel_engine_scenario)
set_tests_properties(qel_engine_scenario PROPERTIES TIMEOUT 180)
