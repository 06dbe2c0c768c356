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
    LIBS lumi::client_panels lumi::client_resources recorder_stream)
