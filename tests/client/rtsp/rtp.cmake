# The RTP session base, the H.264/H.265 depacketisers and the parameter-set
# readers: tables over packet lists built from the stand-in's clips.
lumi_add_test(tst_client_rtsp_rtp
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_rtp_captured_slices.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_rtp_depacketise.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_rtp_params.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_rtp_session.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_video_stream_change.cpp
    LIBS lumi::client_rtsp_core)
target_compile_definitions(tst_client_rtsp_rtp PRIVATE
    LUMI_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media"
    LUMI_RTP_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
add_dependencies(tst_client_rtsp_rtp recorder_media_files)

# libFuzzer targets of the RTP header and hold, the video depacketisers and
# the parameter-set readers (clang only), seeded from the clips by
# rtp_fuzz_seeds, which CTest runs first.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(LUMI_FUZZ_SECONDS 45 CACHE STRING "Seconds each fuzzer runs under CTest")
    set(rtp_src ${CMAKE_SOURCE_DIR}/src/client/rtsp)
    # Every RTP session source: the video session dispatches to all payloads.
    set(rtp_session_sources
        ${rtp_src}/AppDepacketiser.cpp ${rtp_src}/AppFrameBuilder.cpp
        ${rtp_src}/CAppRtpSession.cpp ${rtp_src}/CAudioRtpSession.cpp
        ${rtp_src}/CH264RtpSession.cpp ${rtp_src}/CH264RtpSession_Send.cpp
        ${rtp_src}/CH264RtpSession_SendJpeg.cpp ${rtp_src}/G711Batcher.cpp
        ${rtp_src}/G711Depacketiser.cpp ${rtp_src}/H264Depacketiser.cpp
        ${rtp_src}/H264Depacketiser_Pictures.cpp ${rtp_src}/H264Depacketiser_Pxh.cpp
        ${rtp_src}/H265Depacketiser.cpp ${rtp_src}/H26xParamSets.cpp
        ${rtp_src}/JpegDepacketiser.cpp ${rtp_src}/KuvoCombDepacketiser.cpp
        ${rtp_src}/PsDepacketiser.cpp ${rtp_src}/RTPSession.cpp ${rtp_src}/RTPSession_Receive.cpp
        ${rtp_src}/RTPSession_Send.cpp ${rtp_src}/RtpDepacketiserTable.cpp
        ${rtp_src}/RtpFrameBuffer.cpp ${rtp_src}/RtpHeader.cpp ${rtp_src}/RtpReceiveContext.cpp
        ${rtp_src}/h26x_bits.cpp ${rtp_src}/jpeg_rfc2435.cpp ${rtp_src}/kuvo_input_walk.cpp
        ${rtp_src}/ps_start_code.cpp ${rtp_src}/rtsp_clock.cpp ${rtp_src}/rtsp_log.cpp
        ${CMAKE_SOURCE_DIR}/src/platform/isomedia/BitReader.cpp
        ${CMAKE_SOURCE_DIR}/src/platform/jthread/jmutex.cpp)
    set(rtp_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    # Compiled once for every RTP fuzzer (each links what its reader needs).
    add_library(rtp_fuzz_session STATIC ${rtp_session_sources})
    target_include_directories(rtp_fuzz_session PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(rtp_fuzz_session PUBLIC ${rtp_fuzz_flags} -fno-omit-frame-pointer)
    target_link_options(rtp_fuzz_session INTERFACE ${rtp_fuzz_flags})
    target_link_libraries(rtp_fuzz_session PUBLIC Threads::Threads)
    set(rtp_seeds ${CMAKE_BINARY_DIR}/tests/rtp_fuzz_seeds)
    add_executable(rtp_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz/rtp_fuzz_seeds.cpp
        ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.cpp)
    target_compile_definitions(rtp_fuzz_seeds PRIVATE
        LUMI_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")
    set_target_properties(rtp_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${rtp_seeds})
    add_dependencies(rtp_fuzz_seeds recorder_media_files)
    add_test(NAME rtp_fuzz_seeds COMMAND rtp_fuzz_seeds ${rtp_seeds})
    set_tests_properties(rtp_fuzz_seeds PROPERTIES FIXTURES_SETUP rtp_seeds LABELS fuzz)
    foreach(name hold video params)
        set(target fuzz_rtp_${name})
        add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp)
        target_link_libraries(${target} PRIVATE rtp_fuzz_session)
        set(out ${CMAKE_BINARY_DIR}/tests/${target})
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
        file(MAKE_DIRECTORY ${out}/corpus ${out}/findings)
        add_test(NAME ${target}
            COMMAND ${target} -max_total_time=${LUMI_FUZZ_SECONDS} -rss_limit_mb=2048
                -artifact_prefix=${out}/findings/ ${out}/corpus ${rtp_seeds}/${name}
            WORKING_DIRECTORY ${out})
        math(EXPR fuzz_timeout "${LUMI_FUZZ_SECONDS} + 120")
        set_tests_properties(${target} PROPERTIES TIMEOUT ${fuzz_timeout} LABELS fuzz
            FIXTURES_REQUIRED rtp_seeds)
    endforeach()
endif()
