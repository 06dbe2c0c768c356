# Video tiles and their paint layer, on the offscreen platform with the real
# playback SDK; the grid under Xvfb in a program with its own X server.
set(tile_fixtures ${CMAKE_SOURCE_DIR}/tests/platform/playsdk)
lumi_add_test(tst_client_video_tile GUI
    SOURCES
        ${tile_fixtures}/clip_maker.cpp ${tile_fixtures}/sdk_helpers.cpp
        tile_fixture.cpp tile_fixture.h
        tst_paint_rules.cpp
        tst_ratio.cpp
        tst_snapshot.cpp
        tst_tile_grab.cpp
        tst_tile_grid.cpp
        tst_video_wnd.cpp
        tst_zoom_rect.cpp
    LIBS lumi::client_video lumi::client_resources lumi::test_support
    PER_CASE_SUITES TileGridOffscreen)
target_include_directories(tst_client_video_tile PRIVATE ${tile_fixtures})

find_package(PkgConfig REQUIRED)
pkg_check_modules(TILE_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(tst_client_video_tile_x11
    ${tile_fixtures}/clip_maker.cpp ${tile_fixtures}/sdk_helpers.cpp
    tile_fixture.cpp tile_fixture.h
    tst_tile_grid_x11.cpp)
target_include_directories(tst_client_video_tile_x11 PRIVATE ${tile_fixtures})
target_link_libraries(tst_client_video_tile_x11 PRIVATE lumi::client_video lumi::client_resources
    lumi::test_support lumi::test_main_x11 PkgConfig::TILE_XCB GTest::gtest Threads::Threads)
set_target_properties(tst_client_video_tile_x11 PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tst_client_video_tile_x11)
lumi_discover_tests(tst_client_video_tile_x11 PER_CASE RERUN_ONCE)
