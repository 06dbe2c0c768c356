# Geometry of the direction rules: pure functions on picture coordinates.
lumi_add_test(tst_client_panels_geometry
    SOURCES tst_ratio_geometry.cpp
    LIBS lumi::client_panels)

# The retrograde and virtual line panels over the stand-in recorder, drawn
# with simulated mouse input on the offscreen platform.
lumi_add_test(tst_client_panels_direction GUI
    SOURCES
        panel_fixture.cpp panel_fixture.h
        direction_fixture.cpp direction_fixture.h
        tst_retrograde.cpp
        tst_virtual_line.cpp
    LIBS lumi::client_panels lumi::client_resources recorder_stream lumi::test_support)

# A real pointer on the two panels, under a private Xvfb.
add_executable(tst_client_panels_direction_x11
    panel_fixture.cpp panel_fixture.h
    direction_fixture.cpp direction_fixture.h
    screen_tools.cpp screen_tools.h
    tst_direction_x11.cpp)
target_link_libraries(tst_client_panels_direction_x11 PRIVATE lumi::client_panels
    lumi::client_resources recorder_stream lumi::test_support lumi::test_main_x11 GTest::gtest
    Threads::Threads)
set_target_properties(tst_client_panels_direction_x11 PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tst_client_panels_direction_x11)
lumi_discover_tests(tst_client_panels_direction_x11)
