# The playback views over the stand-in recorder, on the offscreen platform
# with the real playback SDK.
lumi_add_test(tst_client_video_playback GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/live_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/live_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/playback_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/playback_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_playback_commands.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_playback_recorder.cpp
    LIBS lumi::client_video lumi::client_resources recorder_stream lumi::test_support Qt5::Test)

# End to end under Xvfb: the service, Chromium, the client program and the
# stand-in recorder program with its frame journal. Uses the service's fixed
# ports: each case in a network of its own. The restart rows take about a
# minute each: an entry per row.
set(playback_e2e_server ${CMAKE_SOURCE_DIR}/tests/server)
lumi_add_test(tst_client_video_playback_e2e GUI NETNS RERUN_ONCE
    PER_CASE_SUITES Rows/PlaybackRecorderProgramRestart
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/live_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/live_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/e2e_browser_session.cpp
        ${CMAKE_CURRENT_LIST_DIR}/e2e_browser_session.h
        ${CMAKE_CURRENT_LIST_DIR}/e2e_desktop.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e_desktop.h
        ${CMAKE_CURRENT_LIST_DIR}/recorder_journal.cpp ${CMAKE_CURRENT_LIST_DIR}/recorder_journal.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_playback_e2e.cpp
        ${playback_e2e_server}/service_fixture.cpp ${playback_e2e_server}/service_fixture.h
    LIBS lumi::client_video recorder_stream lumi::test_support Qt5::Network)
target_include_directories(tst_client_video_playback_e2e PRIVATE ${playback_e2e_server})
target_compile_definitions(tst_client_video_playback_e2e PRIVATE
    LUMI_STAGED_BIN_DIR="${LUMI_BIN_DIR}"
    LUMI_LIVE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
add_dependencies(tst_client_video_playback_e2e LumiscopeServer LumiscopeClient lumi_recorder)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_LIST_DIR}/fixtures/playback_e2e_lock.cmake)
