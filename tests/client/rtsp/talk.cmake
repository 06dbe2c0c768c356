# Two-way talk: the microphone recorder, the receive path, the start rules
# against the stand-in API, and the back channel against real RTSP peers.
lumi_add_test(tst_client_talk
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/talk/talk_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/talk/talk_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_audio_recorder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_receive.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/onvif_talk_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/onvif_talk_server.h
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_session.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_standin.cpp
        ${CMAKE_SOURCE_DIR}/tests/platform/sound/pulse_daemon.cpp
        ${CMAKE_SOURCE_DIR}/tests/platform/sound/pulse_daemon.h
    LIBS lumi::client_rtsp lumi::test_support recorder_api Qt5::Network)
target_include_directories(tst_client_talk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/talk
    ${CMAKE_SOURCE_DIR}/tests/platform/sound)
target_compile_definitions(tst_client_talk PRIVATE
    TALK_ONVIF_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/talk/talk_onvif_server.py")
add_dependencies(tst_client_talk lumi_recorder)

# End to end under Xvfb: the service, Chromium, the client program and the
# stand-in recorder program with its RTSP side. Uses the service's fixed
# ports: one at a time with the other end-to-end tests.
set(talk_e2e_video ${CMAKE_SOURCE_DIR}/tests/client/video)
set(talk_e2e_server ${CMAKE_SOURCE_DIR}/tests/server)
lumi_add_test(tst_client_talk_e2e GUI
    SOURCES
        ${talk_e2e_video}/live_fixture.cpp ${talk_e2e_video}/live_fixture.h
        ${talk_e2e_video}/e2e_browser_session.cpp ${talk_e2e_video}/e2e_browser_session.h
        ${talk_e2e_video}/e2e_desktop.cpp ${talk_e2e_video}/e2e_desktop.h
        ${talk_e2e_server}/service_fixture.cpp ${talk_e2e_server}/service_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_e2e.cpp
    LIBS lumi::client_video recorder_stream lumi::test_support Qt5::Network)
target_include_directories(tst_client_talk_e2e PRIVATE ${talk_e2e_video} ${talk_e2e_server})
target_compile_definitions(tst_client_talk_e2e PRIVATE
    LUMI_STAGED_BIN_DIR="${LUMI_BIN_DIR}"
    LUMI_LIVE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/talk/fixtures")
add_dependencies(tst_client_talk_e2e LumiscopeServer LumiscopeClient lumi_recorder)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_LIST_DIR}/talk/fixtures/talk_e2e_lock.cmake)
