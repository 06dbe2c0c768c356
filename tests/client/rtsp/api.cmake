# The exported functions against real peers: handles, callback styles,
# events, re-open, the read queue and replay flow control, the rtp:// URL
# reader, and a plain C program that uses nothing else.
set(api_dir ${CMAKE_CURRENT_LIST_DIR}/api)
lumi_add_test(tst_client_rtsp_api
    SOURCES
        ${api_dir}/api_events.h
        ${api_dir}/api_peers.cpp ${api_dir}/api_peers.h
        ${api_dir}/tst_rtsp_api_handles.cpp
    LIBS lumi::client_rtsp_core lumi::test_support Qt5::Core)
target_compile_definitions(tst_client_rtsp_api PRIVATE
    RTSP_SERVER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/rtsp_server.py"
    RTSP_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")
add_dependencies(tst_client_rtsp_api recorder_media_files lumi_recorder)
