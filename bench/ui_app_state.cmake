# AppState over the built engine library in simulation, on the GLib main loop,
# with the UI tests' support for binding the engine and adding simulated units.
target_link_libraries(ui_app_state_bench PRIVATE qel_ui_base)
target_include_directories(ui_app_state_bench PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests)
target_compile_definitions(ui_app_state_bench PRIVATE
    QEL_ENGINE_BUILD_DIR="$<TARGET_FILE_DIR:qel_engine>")
add_dependencies(ui_app_state_bench qel_engine)
