# Display tests: tests that need a real X server, and usually the
# accessibility bus. Included by the top-level CMakeLists.txt before the
# folders that use it.
#
# qel_add_display_test(NAME <name> COMMAND <program> [<arg>...]
#                      [TIMEOUT <seconds>]            default 120
#                      [XVFB_ARGS <arg>...]           e.g. -extension GLX
#                      [ENVIRONMENT <VAR=value>...]
#                      [WORKING_DIRECTORY <dir>])
#   Adds a CTest test that runs <program> through run_display.py: an Xvfb
#   server of its own on a free display, a private D-Bus session whose bus
#   starts the accessibility bus on demand, and every process started on the
#   way ended with the test. The test has the label "display" and finds the
#   Python helpers (import qel_display) on PYTHONPATH. Python test programs
#   are run with ${QEL_DISPLAY_PYTHON}, which has gi and pyatspi.
#
# qel_add_test_bundle(<name> [EXECUTABLE <target>] [UI_MODULE <target>]
#                     [OUTPUT_DIRECTORY_VARIABLE <var>])
#   Lays out a runnable bundle in build/tests/bundles/<name>/ as the program
#   finds its parts: a copy of the executable (a copy, since the program
#   looks for lib/ next to /proc/self/exe, which resolves links), and lib/
#   with links to the engine library, the embedding layer and, when given,
#   <target> as lib/libqel_ui.so. Sets <var> to the bundle's folder.

set(QEL_DISPLAY_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QEL_DISPLAY_PYTHON /usr/bin/python3)
set(QEL_DISPLAY_TEST_TIMEOUT 120)

# GLib, GTK and the drivers they load are not built with the sanitizers.
# - AddressSanitizer: gtk.lsan-supp names the libraries whose memory, kept
#   until exit on purpose, the leak check must not report. GLib's slice
#   allocator, which keeps freed GObjects in caches of its own, is switched
#   to plain malloc, so that a widget used after it was freed is caught.
# - ThreadSanitizer: GLib synchronises its threads with futexes of its own,
#   and GTK, GObject, Pango and the rest lock through GLib, partly from code
#   inlined into each of them; the sanitizer sees none of it, so their calls
#   read as races and as unlocks of unlocked mutexes. It is therefore told to
#   check only what instrumented code (ours) does: accesses and calls made
#   from any library not built with it are left out, which is what a
#   called_from_lib suppression would do for each of them. A race in our own
#   code is still reported.
set(QEL_DISPLAY_SANITIZER_ENVIRONMENT "")
if(QEL_SANITIZE STREQUAL "address")
    list(APPEND QEL_DISPLAY_SANITIZER_ENVIRONMENT
        "LSAN_OPTIONS=string_append::suppressions=${QEL_DISPLAY_TEST_DIR}/gtk.lsan-supp"
        "G_SLICE=set:always-malloc")
elseif(QEL_SANITIZE STREQUAL "thread")
    list(APPEND QEL_DISPLAY_SANITIZER_ENVIRONMENT
        "TSAN_OPTIONS=string_append::ignore_noninstrumented_modules=1")
endif()

function(qel_add_display_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TIMEOUT;WORKING_DIRECTORY"
                          "COMMAND;XVFB_ARGS;ENVIRONMENT")
    if(NOT arg_NAME OR NOT arg_COMMAND)
        message(FATAL_ERROR "qel_add_display_test needs NAME and COMMAND")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT ${QEL_DISPLAY_TEST_TIMEOUT})
    endif()
    set(runner ${QEL_DISPLAY_PYTHON} ${QEL_DISPLAY_TEST_DIR}/run_display.py)
    foreach(xvfb_arg IN LISTS arg_XVFB_ARGS)
        list(APPEND runner --xvfb-arg=${xvfb_arg})
    endforeach()
    set(working_directory)
    if(arg_WORKING_DIRECTORY)
        set(working_directory WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
    endif()
    add_test(NAME ${arg_NAME} COMMAND ${runner} -- ${arg_COMMAND} ${working_directory})
    set(environment "PYTHONPATH=${QEL_DISPLAY_TEST_DIR}" ${arg_ENVIRONMENT})
    set_tests_properties(${arg_NAME} PROPERTIES
        LABELS display
        TIMEOUT ${arg_TIMEOUT}
        ENVIRONMENT "${environment}")
    if(QEL_DISPLAY_SANITIZER_ENVIRONMENT)
        set_property(TEST ${arg_NAME} APPEND PROPERTY
            ENVIRONMENT_MODIFICATION ${QEL_DISPLAY_SANITIZER_ENVIRONMENT})
    endif()
endfunction()

function(qel_add_test_bundle name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXECUTABLE;UI_MODULE;OUTPUT_DIRECTORY_VARIABLE" "")
    set(bundle ${CMAKE_BINARY_DIR}/tests/bundles/${name})
    set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/lib)
    set(parts qel_engine qel_embed)
    if(arg_EXECUTABLE)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
             $<TARGET_FILE:${arg_EXECUTABLE}> ${bundle}/)
        list(APPEND parts ${arg_EXECUTABLE})
    endif()
    foreach(library qel_engine qel_embed)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E create_symlink
             $<TARGET_FILE:${library}> ${bundle}/lib/$<TARGET_FILE_NAME:${library}>)
    endforeach()
    if(arg_UI_MODULE)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E create_symlink
             $<TARGET_FILE:${arg_UI_MODULE}> ${bundle}/lib/libqel_ui.so)
        list(APPEND parts ${arg_UI_MODULE})
    endif()
    add_custom_target(bundle_${name} ALL ${commands} VERBATIM)
    add_dependencies(bundle_${name} ${parts})
    if(arg_OUTPUT_DIRECTORY_VARIABLE)
        set(${arg_OUTPUT_DIRECTORY_VARIABLE} ${bundle} PARENT_SCOPE)
    endif()
endfunction()
