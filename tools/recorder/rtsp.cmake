# The stand-in recorder's RTSP side, in its own code (it shares nothing with
# the client's RTSP library, so a fault of one cannot hide in the other).
add_library(recorder_rtsp STATIC
    rtsp_auth.cpp rtsp_auth.h
    rtsp_frame_journal.cpp rtsp_frame_journal.h
    rtsp_jpeg.cpp rtsp_jpeg.h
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

# Motion JPEG pictures of the live streams' JPEG form (baseline, 4:2:0, the
# standard Huffman tables RFC 2435 assumes), 1 s at 25 pictures/s per size.
set(RTSP_JPEG_FILES ${RECORDER_MEDIA_DIR}/live_main.mjpeg ${RECORDER_MEDIA_DIR}/live_sub.mjpeg)
add_custom_command(
    OUTPUT ${RTSP_JPEG_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RECORDER_MEDIA_DIR}
    COMMAND ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi
        -i testsrc2=size=640x360:rate=25:duration=1 -c:v mjpeg -pix_fmt yuvj420p -q:v 5
        -huffman default -f mjpeg ${RECORDER_MEDIA_DIR}/live_main.mjpeg
    COMMAND ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi
        -i testsrc2=size=320x180:rate=25:duration=1 -c:v mjpeg -pix_fmt yuvj420p -q:v 5
        -huffman default -f mjpeg ${RECORDER_MEDIA_DIR}/live_sub.mjpeg
    COMMENT "Making the recorder's JPEG pictures with FFmpeg"
    VERBATIM)
add_custom_target(recorder_rtsp_jpeg DEPENDS ${RTSP_JPEG_FILES})
add_dependencies(recorder_rtsp recorder_rtsp_jpeg)
