# Every executable of a sanitizer build carries the options in
# sanitizer_options.c. Libraries need not: the runtime looks for them in the
# executable first.
add_library(qel_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.c)
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:qel_sanitizer_options>")
