# The bridge benchmark calls the engine library's exports through the dlopen
# harness of api/tests, as the UI does, and runs the wire codec directly.
target_link_libraries(bridge_bench PRIVATE qel_wire ${CMAKE_DL_LIBS})
target_include_directories(bridge_bench PRIVATE ${PROJECT_SOURCE_DIR}/api/tests)
target_compile_definitions(bridge_bench PRIVATE QEL_ENGINE_DIR="$<TARGET_FILE_DIR:qel_engine>")
add_dependencies(bridge_bench qel_engine)
