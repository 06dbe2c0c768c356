# The live view over the stand-in recorder, on the offscreen platform with the
# real playback SDK.
lumi_add_test(tst_client_video_live GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/live_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/live_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_faults.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_recorder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_resources.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_widget.cpp
    LIBS lumi::client_video lumi::client_resources recorder_stream lumi::test_support Qt5::Test)

# Against the stand-in's API side as well.
if(TARGET recorder_api)
    target_sources(tst_client_video_live PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tst_live_api.cpp
        ${CMAKE_CURRENT_LIST_DIR}/gui_wait_meter.cpp ${CMAKE_CURRENT_LIST_DIR}/gui_wait_meter.h)
    target_link_libraries(tst_client_video_live PRIVATE recorder_api)
endif()

# End to end under Xvfb: the service, Chromium, the client program and the
# stand-in recorder program. Uses the service's fixed ports: each case in a
# network of its own.
set(live_e2e_server ${CMAKE_SOURCE_DIR}/tests/server)
lumi_add_test(tst_client_video_live_e2e GUI NETNS RERUN_ONCE
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/live_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/live_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/e2e_browser_session.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_browser_session.h
        ${CMAKE_CURRENT_LIST_DIR}/e2e_desktop.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e_desktop.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_live_e2e.cpp
        ${live_e2e_server}/service_fixture.cpp ${live_e2e_server}/service_fixture.h
    LIBS lumi::client_video recorder_stream lumi::test_support Qt5::Network)
target_include_directories(tst_client_video_live_e2e PRIVATE ${live_e2e_server})
target_compile_definitions(tst_client_video_live_e2e PRIVATE
    LUMI_STAGED_BIN_DIR="${LUMI_BIN_DIR}"
    LUMI_LIVE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
add_dependencies(tst_client_video_live_e2e LumiscopeServer LumiscopeClient lumi_recorder)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_LIST_DIR}/fixtures/live_e2e_lock.cmake)
