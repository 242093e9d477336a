# The API benchmark drives the built engine library through dlopen with the
# test harness of api/tests and decodes replies with the wire format.
target_link_libraries(api_bench PRIVATE qel_wire ${CMAKE_DL_LIBS})
target_include_directories(api_bench PRIVATE ${PROJECT_SOURCE_DIR}/api/tests)
target_compile_definitions(api_bench PRIVATE QEL_ENGINE_DIR="$<TARGET_FILE_DIR:qel_engine>")
add_dependencies(api_bench qel_engine)
# The forwarder benchmark runs the event forwarder of this program's own build,
# compiled from its sources, since the engine library hides it.
set(qel_api_dir ${PROJECT_SOURCE_DIR}/api)
target_sources(api_bench PRIVATE
    ${qel_api_dir}/qel/event_stream.cpp
    ${qel_api_dir}/qel/event_conversion.cpp
    ${qel_api_dir}/qel/settings_conversion.cpp
    ${qel_api_dir}/qel/defaults.cpp
    ${qel_api_dir}/qel/engine_start.cpp
    ${qel_api_dir}/bridge/posting.cpp)
target_include_directories(api_bench PRIVATE ${qel_api_dir})
