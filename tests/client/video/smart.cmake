# Tests of the analytics overlay: decoding of crafted and stand-in frames,
# and their drawing on a tile's paint layer.
lumi_add_test(tst_client_video_smart GUI
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/smart_frame_builder.h
        ${CMAKE_CURRENT_LIST_DIR}/tst_smart_decoder.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tst_smart_parse.cpp
        ${CMAKE_SOURCE_DIR}/tools/recorder/recorder_smart.cpp
    LIBS lumi::client_video)
target_include_directories(tst_client_video_smart PRIVATE ${CMAKE_SOURCE_DIR}/tools/recorder)
