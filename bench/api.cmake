# The API benchmark drives the built engine library through dlopen with the
# test harness of api/tests, and runs the event forwarder of qel_api in this
# program itself, since the engine library hides it.
target_link_libraries(api_bench PRIVATE qel_api ${CMAKE_DL_LIBS})
target_include_directories(api_bench PRIVATE ${PROJECT_SOURCE_DIR}/api/tests)
target_compile_definitions(api_bench PRIVATE QEL_ENGINE_DIR="$<TARGET_FILE_DIR:qel_engine>")
add_dependencies(api_bench qel_engine)
