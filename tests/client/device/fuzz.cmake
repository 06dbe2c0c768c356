# libFuzzer targets of the stream protocol's packet gate and message reader
# (clang only: configure a separate build with CC=clang-14 CXX=clang++-14).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(LUMI_FUZZ_SECONDS 45 CACHE STRING "Seconds each fuzzer runs under CTest")
    set(device_src ${CMAKE_SOURCE_DIR}/src/client/device)
    lumi_add_fuzzer(fuzz_flink_packet_gate
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_flink_packet_gate.cpp
            ${device_src}/flink_frame_buffer.cpp ${device_src}/flink_packet_gate.cpp
        SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds/packet_gate
        LIBS Qt5::Core)
    lumi_add_fuzzer(fuzz_flink_message_reader
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_flink_message_reader.cpp
            ${device_src}/flink_message_reader.cpp
        SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds/message_reader
        LIBS Qt5::Core
        # Leaks count; the one of Qt's parser is suppressed (the file says
        # why), which needs whole stacks.
        ENVIRONMENT ASAN_OPTIONS=fast_unwind_on_malloc=0
            "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/fuzz-json-lsan.supp:print_suppressions=0")
endif()
