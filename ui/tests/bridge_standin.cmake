# The stand-in engine libraries of the bridge's tests (bridge_standin.h), each
# a libqel_engine.so in a folder of its own under standin/, and the test
# programs that load them. Only "linked" has the engine's soname: the others
# are opened by path, and a bare-name look-up must not find them by soname.
set(qel_standin_root ${CMAKE_CURRENT_BINARY_DIR}/standin)

function(qel_add_standin variant)
    set(target bridge_standin_${variant})
    add_library(${target} SHARED ${CMAKE_CURRENT_LIST_DIR}/bridge_standin_engine.cpp)
    target_link_libraries(${target} PRIVATE qel_wire)
    target_compile_definitions(${target} PRIVATE STANDIN_VARIANT="${variant}" ${ARGN})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME qel_engine
        LIBRARY_OUTPUT_DIRECTORY ${qel_standin_root}/${variant}
        NO_SONAME ON)
endfunction()

qel_add_standin(good)
qel_add_standin(mismatch STANDIN_HASH_OFFSET=1)
qel_add_standin(no_runtime_api STANDIN_WITHOUT_RUNTIME_API)
qel_add_standin(linked)
set_target_properties(bridge_standin_linked PROPERTIES NO_SONAME OFF)

# Start-up against the stand-ins, one process whole (a *_scenario program).
target_compile_definitions(bridge_standin_scenario PRIVATE QEL_STANDIN_DIR="${qel_standin_root}")
add_dependencies(bridge_standin_scenario
    bridge_standin_good bridge_standin_mismatch bridge_standin_no_runtime_api)

# Locating the library: the program links the "linked" stand-in as the
# launcher links the engine, so that a look-up by bare name finds it.
target_compile_definitions(engine_library_test PRIVATE QEL_STANDIN_DIR="${qel_standin_root}")
target_link_libraries(engine_library_test PRIVATE bridge_standin_linked)
add_dependencies(engine_library_test bridge_standin_good bridge_standin_no_runtime_api)

# A library planted where the engine must never be loaded from (the current
# folder): it marks that it ran. engine_library_test and the end-to-end tests
# start from a folder that holds copies of it.
add_library(planted_engine SHARED ${CMAKE_CURRENT_LIST_DIR}/planted_engine.c)
set_target_properties(planted_engine PROPERTIES
    OUTPUT_NAME qel_engine
    LIBRARY_OUTPUT_DIRECTORY ${qel_standin_root}/planted
    NO_SONAME ON)
target_compile_definitions(engine_library_test PRIVATE
    QEL_PLANTED_ENGINE="$<TARGET_FILE:planted_engine>")
add_dependencies(engine_library_test planted_engine)
