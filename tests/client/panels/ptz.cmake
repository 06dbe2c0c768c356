# The PTZ dialog against the stand-in recorder's API side, offscreen.
find_package(Qt5 REQUIRED COMPONENTS Test)
lumi_add_test(tst_client_ptz GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tst_ptz.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_ptz_pages.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ptz_fixture.h
    LIBS lumi::client_app lumi::client_panels lumi::client_resources recorder_api lumi::test_support Qt5::Test)

# End to end under a private Xvfb: the live view over the stand-in recorder
# and a real pointer on the dialog.
set(ptz_live_fixture ${CMAKE_SOURCE_DIR}/tests/client/video)
add_executable(tst_client_ptz_x11
    ${ptz_live_fixture}/live_fixture.cpp ${ptz_live_fixture}/live_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/tst_ptz_x11.cpp)
target_include_directories(tst_client_ptz_x11 PRIVATE ${ptz_live_fixture})
# Room for the expanded dialog, 1300 wide.
target_compile_definitions(tst_client_ptz_x11 PRIVATE LUMI_X11_SCREEN="1920x1080x24")
target_link_libraries(tst_client_ptz_x11 PRIVATE lumi::client_panels lumi::client_video
    lumi::client_resources recorder_stream recorder_api lumi::test_support lumi::test_main_x11
    Qt5::Test GTest::gtest Threads::Threads)
set_target_properties(tst_client_ptz_x11 PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tst_client_ptz_x11)
lumi_discover_tests(tst_client_ptz_x11)
