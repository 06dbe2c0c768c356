# The exported functions against real peers: handles, callback styles,
# events, re-open, the read queue and replay flow control, the rtp:// URL
# reader, and a plain C program that uses nothing else.
set(api_dir ${CMAKE_CURRENT_LIST_DIR}/api)
lumi_add_test(tst_client_rtsp_api
    SOURCES
        ${api_dir}/api_events.h
        ${api_dir}/api_peers.cpp ${api_dir}/api_peers.h
        ${api_dir}/tst_rtsp_api_handles.cpp
        ${api_dir}/tst_rtsp_api_live.cpp
        ${api_dir}/tst_rtp_url.cpp
        ${api_dir}/tst_rtsp_api_replay.cpp
        ${api_dir}/tst_rtsp_api_events.cpp
        ${api_dir}/tst_rtsp_api_rtp.cpp
        ${api_dir}/tst_rtsp_api_slices.cpp
        ${api_dir}/tst_rtsp_api_talk.cpp
    LIBS lumi::client_rtsp_core lumi::test_support Qt5::Core)
target_compile_definitions(tst_client_rtsp_api PRIVATE
    RTSP_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/rtsp_server.py"
    RTSP_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")
add_dependencies(tst_client_rtsp_api recorder_media_files lumi_recorder)

# Frames after packet loss: FFmpeg through a lossy proxy, checked against the
# clips' access units as the test-side splitter cuts them.
target_sources(tst_client_rtsp_api PRIVATE
    ${api_dir}/tst_rtsp_api_loss.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.h)

# Control 24 on an rtp:// client while the old stream's packets still come in.
target_sources(tst_client_rtsp_api PRIVATE ${api_dir}/tst_rtsp_api_stream_change.cpp)
target_compile_definitions(tst_client_rtsp_api PRIVATE
    LUMI_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")

# The plain C caller, compiled as C, with AddressSanitizer: buffers passed to
# it must be freed exactly once and never touched after. A build of the whole
# tree under a sanitizer gives it that one.
add_executable(rtsp_api_check ${api_dir}/rtsp_api_check.c)
set_source_files_properties(${api_dir}/rtsp_api_check.c PROPERTIES LANGUAGE C)
set_target_properties(rtsp_api_check PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON
    LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tst_client_rtsp_api)
if(NOT CMAKE_C_FLAGS MATCHES "sanitize" AND LUMI_SANITIZE STREQUAL "")
    target_compile_options(rtsp_api_check PRIVATE -fsanitize=address -fno-omit-frame-pointer)
    target_link_options(rtsp_api_check PRIVATE -fsanitize=address)
endif()
target_link_libraries(rtsp_api_check PRIVATE lumi::client_rtsp_core Threads::Threads)
target_sources(tst_client_rtsp_api PRIVATE ${api_dir}/tst_rtsp_api_c.cpp)
target_compile_definitions(tst_client_rtsp_api PRIVATE
    RTSP_API_CHECK="$<TARGET_FILE:rtsp_api_check>"
    MULTICAST_SCRIPT="${api_dir}/multicast_check.sh")
add_dependencies(tst_client_rtsp_api rtsp_api_check)

# A caller of the exported functions run in a private network and mount
# namespace whose resolver holds every answer for 5 s.
add_executable(rtsp_slow_lookup_check ${api_dir}/rtsp_slow_lookup_check.cpp)
set_target_properties(rtsp_slow_lookup_check PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tst_client_rtsp_api)
target_link_libraries(rtsp_slow_lookup_check PRIVATE lumi::client_rtsp_core Threads::Threads)
target_sources(tst_client_rtsp_api PRIVATE ${api_dir}/tst_rtsp_api_lookup.cpp)
target_compile_definitions(tst_client_rtsp_api PRIVATE
    RTSP_SLOW_LOOKUP_CHECK="$<TARGET_FILE:rtsp_slow_lookup_check>")
add_dependencies(tst_client_rtsp_api rtsp_slow_lookup_check)

# libFuzzer target of the rtp:// address reader (clang only, as fuzz.cmake).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(rtp_url_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    add_executable(fuzz_rtp_url ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_rtp_url.cpp
        ${CMAKE_SOURCE_DIR}/src/client/rtsp/rtp_url.cpp)
    target_compile_options(fuzz_rtp_url PRIVATE ${rtp_url_fuzz_flags} -fno-omit-frame-pointer)
    target_link_options(fuzz_rtp_url PRIVATE ${rtp_url_fuzz_flags})
    target_include_directories(fuzz_rtp_url PRIVATE ${CMAKE_SOURCE_DIR}/src)
    set(out ${CMAKE_BINARY_DIR}/tests/fuzz_rtp_url)
    set_target_properties(fuzz_rtp_url PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
    file(MAKE_DIRECTORY ${out}/corpus ${out}/findings)
    add_test(NAME fuzz_rtp_url
        COMMAND fuzz_rtp_url -max_total_time=${LUMI_FUZZ_SECONDS} -rss_limit_mb=2048
            -artifact_prefix=${out}/findings/ ${out}/corpus
            ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds/rtp_url
        WORKING_DIRECTORY ${out})
    math(EXPR fuzz_timeout "${LUMI_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz_rtp_url PROPERTIES TIMEOUT ${fuzz_timeout} LABELS fuzz)
endif()
