# The frequency rules and formatMhz live with the views.
target_link_libraries(frequency_rules_test PRIVATE qel_ui_views)
