# Two-way talk: the microphone recorder, the receive path, the start rules
# against the stand-in API, and the back channel against real RTSP peers.
lumi_add_test(tst_client_talk
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/talk/talk_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/talk/talk_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_audio_recorder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_receive.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/onvif_talk_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/onvif_talk_server.h
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_send_path.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_session.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_standin.cpp
        ${CMAKE_SOURCE_DIR}/tests/platform/sound/pulse_daemon.cpp
        ${CMAKE_SOURCE_DIR}/tests/platform/sound/pulse_daemon.h
    LIBS lumi::client_rtsp lumi::test_support recorder_api Qt5::Network
    REAL_TIME_SUITES TalkStandIn TalkSession)
target_include_directories(tst_client_talk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/talk
    ${CMAKE_SOURCE_DIR}/tests/platform/sound)
target_compile_definitions(tst_client_talk PRIVATE
    TALK_ONVIF_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/talk/talk_onvif_server.py")
add_dependencies(tst_client_talk lumi_recorder)

# End to end under Xvfb: the service, Chromium, the client program and the
# stand-in recorder program with its RTSP side. Uses the service's fixed
# ports: each case in a network of its own.
set(talk_e2e_video ${CMAKE_SOURCE_DIR}/tests/client/video)
set(talk_e2e_server ${CMAKE_SOURCE_DIR}/tests/server)
lumi_add_test(tst_client_talk_e2e GUI NETNS RERUN_ONCE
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

# libFuzzer target of the receive path's frame walk (clang only, as fuzz.cmake).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(talk_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    add_executable(fuzz_talk_audio_frames ${CMAKE_CURRENT_LIST_DIR}/talk/fuzz_talk_audio_frames.cpp
        ${CMAKE_SOURCE_DIR}/src/client/rtsp/talk_audio_frames.cpp)
    target_compile_options(fuzz_talk_audio_frames PRIVATE ${talk_fuzz_flags} -fno-omit-frame-pointer)
    target_link_options(fuzz_talk_audio_frames PRIVATE ${talk_fuzz_flags})
    target_include_directories(fuzz_talk_audio_frames PRIVATE ${CMAKE_SOURCE_DIR}/src)
    set(talk_fuzz_out ${CMAKE_BINARY_DIR}/tests/fuzz_talk_audio_frames)
    set_target_properties(fuzz_talk_audio_frames PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${talk_fuzz_out})
    file(MAKE_DIRECTORY ${talk_fuzz_out}/corpus ${talk_fuzz_out}/findings)
    add_test(NAME fuzz_talk_audio_frames
        COMMAND fuzz_talk_audio_frames -max_total_time=${LUMI_FUZZ_SECONDS} -rss_limit_mb=2048
            -artifact_prefix=${talk_fuzz_out}/findings/ ${talk_fuzz_out}/corpus
            ${CMAKE_CURRENT_LIST_DIR}/talk/fuzz_seeds
        WORKING_DIRECTORY ${talk_fuzz_out})
    math(EXPR talk_fuzz_timeout "${LUMI_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz_talk_audio_frames PROPERTIES TIMEOUT ${talk_fuzz_timeout} LABELS fuzz)
endif()

# The live view's talk button, on the offscreen platform, over GStreamer's
# ONVIF server and the stand-in's stream side in the test's process.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
set(talk_live_video ${CMAKE_SOURCE_DIR}/tests/client/video)
lumi_add_test(tst_client_talk_live GUI
    SOURCES
        ${talk_live_video}/live_fixture.cpp ${talk_live_video}/live_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/talk/onvif_talk_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/talk/onvif_talk_server.h
        ${CMAKE_CURRENT_LIST_DIR}/talk/tst_talk_live.cpp
    LIBS lumi::client_video lumi::client_resources recorder_stream lumi::test_support Qt5::Test)
target_include_directories(tst_client_talk_live PRIVATE ${talk_live_video})
target_compile_definitions(tst_client_talk_live PRIVATE
    TALK_ONVIF_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/talk/talk_onvif_server.py")
