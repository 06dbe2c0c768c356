# The RTP session base, the H.264/H.265 depacketisers and the parameter-set
# readers: tables over packet lists built from the stand-in's clips.
lumi_add_test(tst_client_rtsp_rtp
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/rtp_fixture.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_rtp_depacketise.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_rtp_params.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_rtp_session.cpp
    LIBS lumi::client_rtsp_core)
target_compile_definitions(tst_client_rtsp_rtp PRIVATE
    LUMI_MEDIA_DIR="${CMAKE_BINARY_DIR}/tools/media")
add_dependencies(tst_client_rtsp_rtp recorder_media_files)
