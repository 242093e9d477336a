# Loading presets.json: the UI's model, where the presets file is read.
target_link_libraries(presets_load_bench PRIVATE qel_ui_base)
