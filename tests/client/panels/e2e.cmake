# End to end under a private Xvfb: the client program bound to the fake
# browser, driven over its control channel, against the stand-in recorder
# program.
find_package(X11 REQUIRED)
set(panels_e2e_app ${CMAKE_SOURCE_DIR}/tests/client/app)
lumi_add_test(tst_client_panels_e2e GUI PER_CASE RERUN_ONCE
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tst_panels_e2e.cpp ${CMAKE_CURRENT_LIST_DIR}/picture_checks.h
        ${CMAKE_CURRENT_LIST_DIR}/drag_steps.h ${CMAKE_CURRENT_LIST_DIR}/page_e2e_fixture.h
        ${panels_e2e_app}/shell_support.cpp ${panels_e2e_app}/shell_support.h
    LIBS lumi::test_support Qt5::Network Qt5::Gui X11::X11)
target_include_directories(tst_client_panels_e2e PRIVATE ${panels_e2e_app})
add_dependencies(tst_client_panels_e2e LumiscopeClient fake_browser lumi_recorder)
target_compile_definitions(tst_client_panels_e2e PRIVATE
    SHELL_TEST_BIN_DIR="${LUMI_BIN_DIR}"
    SHELL_TEST_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools"
    SHELL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PANEL_E2E_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")
