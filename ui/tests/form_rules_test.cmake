# The form's rules live with the views.
target_link_libraries(form_rules_test PRIVATE qel_ui_views)
