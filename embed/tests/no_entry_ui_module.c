/* A library in the place of the UI program that lacks its entry point, for
 * the start-up error page's test. */
__attribute__((visibility("default"))) int qel_stub_ui_without_entry(void)
{
    return 0;
}
