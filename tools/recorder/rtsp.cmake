# The stand-in recorder's RTSP side, in its own code (it shares nothing with
# the client's RTSP library, so a fault of one cannot hide in the other).
add_library(recorder_rtsp STATIC
    rtsp_auth.cpp rtsp_auth.h
    rtsp_frame_journal.cpp rtsp_frame_journal.h
    rtsp_options.cpp rtsp_options.h
    rtsp_recording.cpp rtsp_recording.h
    rtsp_request.cpp rtsp_request.h
    rtsp_rtp.cpp rtsp_rtp.h
    rtsp_sdp.cpp rtsp_sdp.h
    rtsp_server.cpp rtsp_server.h
    rtsp_session.cpp rtsp_session.h
    rtsp_talk_store.cpp rtsp_talk_store.h
    rtsp_target.cpp rtsp_target.h
)
target_link_libraries(recorder_rtsp PUBLIC recorder_stream Qt5::Core Qt5::Network)
target_include_directories(recorder_rtsp PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumi_recorder PRIVATE recorder_rtsp)
