# The PTZ dialog against the stand-in recorder's API side, offscreen.
find_package(Qt5 REQUIRED COMPONENTS Test)
lumi_add_test(tst_client_ptz GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tst_ptz.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_ptz_pages.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ptz_fixture.h
    LIBS lumi::client_panels lumi::client_resources recorder_api Qt5::Test)
