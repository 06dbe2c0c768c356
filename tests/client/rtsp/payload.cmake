# The other payload formats (JPEG, program stream, KuvoComb, application
# data, G.711), the send side and the Control 30 walk: tables over crafted
# packets, and FFmpeg as the peer on loopback UDP.
lumi_add_test(tst_client_rtsp_payload
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/payload/payload_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/payload/payload_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/payload/tst_rtp_app_audio.cpp
        ${CMAKE_CURRENT_LIST_DIR}/payload/tst_rtp_comb.cpp
        ${CMAKE_CURRENT_LIST_DIR}/payload/tst_rtp_direct.cpp
        ${CMAKE_CURRENT_LIST_DIR}/payload/tst_rtp_jpeg.cpp
        ${CMAKE_CURRENT_LIST_DIR}/payload/tst_rtp_ps.cpp
        ${CMAKE_CURRENT_LIST_DIR}/payload/tst_rtp_send.cpp
        ${CMAKE_CURRENT_LIST_DIR}/payload/tst_rtp_send_peers.cpp
    LIBS lumi::client_rtsp_core)
target_compile_definitions(tst_client_rtsp_payload PRIVATE
    LUMI_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")
add_dependencies(tst_client_rtsp_payload recorder_media_files)

# libFuzzer targets of the other payloads and the Control 30 walk (clang
# only), seeded from payload/seeds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(LUMI_FUZZ_SECONDS 45 CACHE STRING "Seconds each fuzzer runs under CTest")
    foreach(name jpeg ps comb app g711 control30)
        set(target fuzz_rtp_${name})
        add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/payload/fuzz/${target}.cpp)
        target_link_libraries(${target} PRIVATE rtp_fuzz_session)
        set(out ${CMAKE_BINARY_DIR}/tests/${target})
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
        file(MAKE_DIRECTORY ${out}/corpus ${out}/findings)
        add_test(NAME ${target}
            COMMAND ${target} -max_total_time=${LUMI_FUZZ_SECONDS} -rss_limit_mb=2048
                -artifact_prefix=${out}/findings/ ${out}/corpus
                ${CMAKE_CURRENT_LIST_DIR}/payload/seeds/${name}
            WORKING_DIRECTORY ${out})
        math(EXPR fuzz_timeout "${LUMI_FUZZ_SECONDS} + 120")
        set_tests_properties(${target} PROPERTIES TIMEOUT ${fuzz_timeout} LABELS fuzz)
    endforeach()
endif()
