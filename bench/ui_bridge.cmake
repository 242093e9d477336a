# The UI's binding to the engine: EngineBridge over the built engine library,
# on the GLib main loop, with the UI tests' support for waiting on the loop
# and adding simulated units.
target_link_libraries(ui_bridge_bench PRIVATE qel_ui_base)
target_include_directories(ui_bridge_bench PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests)
target_compile_definitions(ui_bridge_bench PRIVATE
    QEL_ENGINE_BUILD_DIR="$<TARGET_FILE_DIR:qel_engine>")
add_dependencies(ui_bridge_bench qel_engine)
