# Region panels: regions drawn point by point and the area rules built on
# them, over the stand-in recorder on the offscreen platform.
lumi_add_test(tst_client_panels_region GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/panel_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/panel_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_region_drawing.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_area_rules.cpp
    LIBS lumi::client_panels lumi::client_resources recorder_stream lumi::test_support)

# An intrusion page end to end under a private Xvfb: the client program bound
# to the fake browser, a real pointer, the stand-in recorder program.
find_package(X11 REQUIRED)
lumi_add_test(tst_client_panels_region_e2e GUI PER_CASE RERUN_ONCE
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tst_invasion_e2e.cpp
        ${CMAKE_CURRENT_LIST_DIR}/page_e2e_fixture.h ${CMAKE_CURRENT_LIST_DIR}/picture_checks.h
        ${CMAKE_SOURCE_DIR}/tests/client/app/shell_support.cpp
        ${CMAKE_SOURCE_DIR}/tests/client/app/shell_support.h
    LIBS lumi::test_support Qt5::Network Qt5::Gui X11::X11)
target_include_directories(tst_client_panels_region_e2e PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/client/app)
add_dependencies(tst_client_panels_region_e2e LumiscopeClient fake_browser lumi_recorder)
target_compile_definitions(tst_client_panels_region_e2e PRIVATE
    SHELL_TEST_BIN_DIR="${LUMI_BIN_DIR}"
    SHELL_TEST_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools"
    SHELL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PANEL_E2E_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")
