# Tests of the stream protocol client and services against the stand-in
# recorder on loopback.
lumi_add_test(tst_client_device_stream
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/stream_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/stream_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_frame_buffer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_client.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_tcp_client.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_udp_client.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_mixed_packets.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_reconnect.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_services.cpp
    LIBS lumi::client_device recorder_stream lumi::test_support)
add_dependencies(tst_client_device_stream lumi_recorder)
# The program's path, independent of the test's environment.
target_compile_definitions(tst_client_device_stream PRIVATE
    LUMI_RECORDER_PROGRAM="$<TARGET_FILE:lumi_recorder>")

# The stream protocol's packet gate and message reader from hand-written
# bytes: no socket, no stand-in.
lumi_add_test(tst_client_device_wire
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_message_reader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_flink_packet_gate.cpp
    LIBS lumi::client_device)
