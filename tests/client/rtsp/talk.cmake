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
    LIBS lumi::client_rtsp lumi::test_support recorder_api Qt5::Network)
target_include_directories(tst_client_talk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/talk)
target_compile_definitions(tst_client_talk PRIVATE
    TALK_ONVIF_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/talk/talk_onvif_server.py")
