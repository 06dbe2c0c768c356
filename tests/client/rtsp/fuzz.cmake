# libFuzzer targets of the RTSP readers (clang only: configure a separate
# build with CC=clang-14 CXX=clang++-14). Each is registered with CTest and
# runs LUMI_FUZZ_SECONDS on its seeds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(LUMI_FUZZ_SECONDS 45 CACHE STRING "Seconds each fuzzer runs under CTest")
    set(rtsp_src ${CMAKE_SOURCE_DIR}/src/client/rtsp)
    set(rtsp_parsers
        ${rtsp_src}/RtspMessage.cpp ${rtsp_src}/RtspStreamCutter.cpp ${rtsp_src}/RtspUrl.cpp
        ${rtsp_src}/rtsp_auth_challenge.cpp ${rtsp_src}/rtsp_base64.cpp
        ${rtsp_src}/rtsp_payload_table.cpp ${rtsp_src}/rtsp_sdp.cpp
        ${rtsp_src}/rtsp_setup_reply.cpp ${rtsp_src}/rtsp_string.cpp)
    set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    # Compiled once for the four readers' fuzzers.
    add_library(rtsp_fuzz_parsers STATIC ${rtsp_parsers})
    target_include_directories(rtsp_fuzz_parsers PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(rtsp_fuzz_parsers PUBLIC ${fuzz_flags} -fno-omit-frame-pointer)
    target_link_options(rtsp_fuzz_parsers INTERFACE ${fuzz_flags})
    foreach(name url message setup base64)
        set(target fuzz_rtsp_${name})
        add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp)
        target_link_libraries(${target} PRIVATE rtsp_fuzz_parsers)
        set(out ${CMAKE_BINARY_DIR}/tests/${target})
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
        file(MAKE_DIRECTORY ${out}/corpus ${out}/findings)
        add_test(NAME ${target}
            COMMAND ${target} -max_total_time=${LUMI_FUZZ_SECONDS} -rss_limit_mb=2048
                -artifact_prefix=${out}/findings/ ${out}/corpus
                ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds/${name}
            WORKING_DIRECTORY ${out})
        math(EXPR fuzz_timeout "${LUMI_FUZZ_SECONDS} + 120")
        set_tests_properties(${target} PROPERTIES TIMEOUT ${fuzz_timeout} LABELS fuzz)
    endforeach()
endif()
