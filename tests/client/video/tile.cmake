# Video tiles and their paint layer, on the offscreen platform with the real
# playback SDK; the grid under Xvfb in a program with its own X server.
set(tile_fixtures ${CMAKE_SOURCE_DIR}/tests/platform/playsdk)
lumi_add_test(tst_client_video_tile GUI
    SOURCES
        ${tile_fixtures}/clip_maker.cpp ${tile_fixtures}/sdk_helpers.cpp
        message_capture.h
        tile_fixture.cpp tile_fixture.h
        tst_paint_rules.cpp
        tst_ratio.cpp
        tst_snapshot.cpp
        tst_video_wnd.cpp
        tst_zoom_rect.cpp
    LIBS lumi::client_video lumi::client_resources lumi::test_support)
target_include_directories(tst_client_video_tile PRIVATE ${tile_fixtures})
