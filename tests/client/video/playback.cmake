# The playback views over the stand-in recorder, on the offscreen platform
# with the real playback SDK.
lumi_add_test(tst_client_video_playback GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/live_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/live_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/playback_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/playback_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_playback_commands.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_playback_recorder.cpp
    LIBS lumi::client_video lumi::client_resources recorder_stream Qt5::Test)
