# The start-up test loads the built UI program and the bridge tests' stand-in
# engine. view_tests.cmake makes its target like every display test's; what
# it needs besides is added once the folder's CMake code has run.
cmake_language(DEFER CALL target_compile_definitions startup_display PRIVATE
    QEL_UI_MODULE="$<TARGET_FILE:qel_ui>" QEL_STANDIN_DIR="${qel_standin_root}")
cmake_language(DEFER CALL target_include_directories startup_display PRIVATE
    ${PROJECT_SOURCE_DIR}/embed/include)
cmake_language(DEFER CALL add_dependencies startup_display qel_ui bridge_standin_good)
